#include "service/http_server.h"

#include <fmt/format.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/guarded.h"

namespace nfpa::service::http {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using Parser = bhttp::request_parser<bhttp::string_body>;

// What a refused request's client may still send is read and dropped, so that closing with
// unread bytes does not reset the connection before the client reads the refusal; so much, for
// so long at most.
constexpr std::size_t kLingerBytes = 8u << 20;
constexpr std::chrono::seconds kLingerTime{2};

// A socket this server holds: closed once, by its holder's end, unless handed over first
// (release(), to Asio, which closes what it holds itself). Its number stays the system's name
// of the socket for reading and writing, and any copy of the number is no holder.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int number) noexcept : number_(number) {}
  Socket(Socket&& other) noexcept : number_(std::exchange(other.number_, -1)) {}
  Socket& operator=(Socket other) noexcept {
    std::swap(number_, other.number_);
    return *this;
  }
  ~Socket() {
    if (number_ >= 0) ::close(number_);
  }

  explicit operator bool() const { return number_ >= 0; }
  int get() const { return number_; }
  // Hands the socket over: its number, which this holder no longer closes.
  int release() noexcept { return std::exchange(number_, -1); }

 private:
  int number_ = -1;
};
static_assert(!std::is_copy_constructible_v<Socket> &&
              std::is_nothrow_move_constructible_v<Socket>);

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

// What was read of a request's head, for the gate, a refusal and the access log: its request
// line once read (a body over the limit is refused right after the head), its headers once all
// are.
Request describeHead(const Parser& parser) {
  Request request;
  const auto& head = parser.get();
  request.method = std::string(head.method_string());
  request.target = std::string(head.target());
  request.path = pathOf(request.target);
  if (!parser.is_header_done()) return request;
  for (const auto& field : head)
    request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  return request;
}

// Whether a head frames its request as this server reads it. A transfer coding other than
// chunked (gzip, say) would leave the body coded, and the server decodes none: taken as if raw,
// the body would be read wrong. HTTP/1.1 requires one Host. Either is a malformed request.
bool framedAsTaken(const bhttp::request<bhttp::string_body>& head) {
  int hosts = 0, codings = 0;
  for (const auto& field : head) {
    if (field.name() == bhttp::field::host) ++hosts;
    if (field.name() == bhttp::field::transfer_encoding &&
        (++codings > 1 || !beast::iequals(field.value(), "chunked")))
      return false;
  }
  return hosts == 1 || (hosts == 0 && head.version() < 11);
}

// The HTTP status that refuses a request whose reading failed with `ec`; 0 when the failure is
// the connection's (closed, reset, timed out, stopped), which leaves no one to answer.
int refusalStatus(const beast::error_code& ec) {
  static const boost::system::error_category& parsing =
      bhttp::make_error_code(bhttp::error::need_more).category();
  if (ec.category() != parsing || ec == bhttp::error::end_of_stream ||
      ec == bhttp::error::partial_message)
    return 0;
  if (ec == bhttp::error::header_limit) return 431;
  if (ec == bhttp::error::body_limit) return 413;
  return 400;
}

// Writes all of `parts`, as one gathered write unless the socket takes less; false when the
// client has not taken it all by `deadline`, or is gone. The socket is non-blocking (Asio made
// it so): a full send buffer is waited on, never blocked in.
bool sendAll(int connection, iovec* parts, int count, Clock::time_point deadline) {
  while (count > 0) {
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<std::size_t>(count);
    const ssize_t sent = ::sendmsg(connection, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{connection, POLLOUT, 0};
      if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
      continue;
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

// The first header of that name in `headers` (names compare without case), or their end.
template <typename Headers>
auto findHeader(Headers& headers, std::string_view name) {
  return std::find_if(headers.begin(), headers.end(),
                      [&](const auto& field) { return beast::iequals(field.first, name); });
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

struct Server::Impl {
  Impl(const Limits& l, Handler h, Refusal r, Logger lg, Gate g)
      : limits(l),
        handler(std::move(h)),
        refusal(std::move(r)),
        logger(std::move(lg)),
        gate(std::move(g)) {}

  void accept();
  // Takes `bytes` of the bodies' bound; false when they do not fit beside those held.
  bool reserve(std::size_t bytes) {
    std::size_t held = bodies.load();
    do {
      if (bytes > limits.maxBodies || held > limits.maxBodies - bytes) return false;
    } while (!bodies.compare_exchange_weak(held, held + bytes));
    return true;
  }

  const Limits& limits;
  const Handler handler;
  const Refusal refusal;
  const Logger logger;
  const Gate gate;

  net::io_context io;
  // The acceptor's work (accepting, pausing when out of descriptors, closing for a stop) runs
  // on its strand, one piece at a time.
  net::strand<net::io_context::executor_type> acceptorStrand = net::make_strand(io);
  tcp::acceptor acceptor{acceptorStrand};
  net::steady_timer acceptPause{acceptorStrand};

  // The connections open, for a stop to shut; none joins once the stop has shut them.
  struct Open {
    // A number once per session: a socket a deadline closed may have given its number to a
    // newer connection while the older session still ends.
    std::multiset<int> sockets;
    bool stopped = false;
  };
  Guarded<Open> open;
  // Set with `open` held, as open->stopped is, for the threads that read it without the lock.
  std::atomic<bool> stopping = false;
  std::atomic<std::size_t> bodies = 0;  // the bytes of the bodies held, reserved at their heads
};

namespace {

// One client connection: its requests read one after the other, each handled on the thread
// that completed its read. Its work runs on its own strand, so that a deadline's expiry and a
// read's completion never run at once.
//
// After an answer on a kept connection, the thread stays a moment for the next request (kStay):
// a client that calls again at once, as a front end in a loop does, is read and answered on the
// same thread, with plain system calls, at the cost the thread-per-connection server had. The
// asynchronous reading, with its hand-overs between threads and its timers, costs a short call
// some 30 microseconds more; it takes over when the client is slower than that moment. Meanwhile
// the socket is taken out of Asio's reactor, which watches every socket it holds for every byte
// that arrives, and would wake a thread for each request for nothing.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Server::Impl& server, tcp::socket socket)
      : server_(server),
        protocol_(protocolOf(socket)),
        stream_(std::move(socket)),
        socket_(stream_.socket().native_handle()) {}

  // Only a socket taken out of the reactor (released_) is this session's to close, once its
  // members go: one Asio closed (a deadline) is gone, and its number may be another
  // connection's by now.
  ~Session() {
    server_.bodies -= reserved_;
    auto open = server_.open.lock();
    // One entry of this session's number, before the socket is closed: a socket a deadline
    // closed may have given its number to a newer connection already, whose entry stays.
    if (auto it = open->sockets.find(socket_); it != open->sockets.end()) open->sockets.erase(it);
  }

  void start() {
    {
      auto open = server_.open.lock();
      if (open->stopped) return;
      open->sockets.insert(socket_);
    }
    beginRequest();
    stream_.expires_after(limits().readTimeout);
    readHead();
  }

 private:
  static constexpr std::chrono::milliseconds kStay{2};

  const Limits& limits() const { return server_.limits; }

  void beginRequest() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits().maxHead));
    parser_->body_limit(static_cast<std::uint64_t>(limits().maxBody));
    headChecked_ = false;
  }

  // Reads the rest of the request begun, asynchronously; a kept connection that has sent none
  // of it yet waits for its first byte first, and the request's own deadline begins there.
  void readOn(bool begun) {
    attach();
    if (!begun) {
      stream_.expires_after(limits().keepAlive);
      return stream_.async_read_some(
          buffer_.prepare(16384), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            if (ec) return;  // closed, idle too long, or stopped
            self->buffer_.commit(n);
            self->stream_.expires_after(self->limits().readTimeout);
            self->readHead();
          });
    }
    stream_.expires_after(limits().readTimeout);
    if (headChecked_) return readBody();
    readHead();
  }

  void readHead() {
    bhttp::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHead(ec); });
  }

  void onHead(beast::error_code ec) {
    if (ec) return failed(ec);
    if (checkHead()) readBody();
  }

  void readBody() {
    bhttp::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
  }

  void onBody(beast::error_code ec) {
    if (ec) return failed(ec);
    serve();
  }

  // What is done once a request's head is read, before its body: the framing, the gate, room for
  // the body, and "100 Continue" to a client that waits for it. False when the request was
  // refused (and the connection is closing).
  bool checkHead() {
    headChecked_ = true;
    const Request head = describeHead(*parser_);
    if (!framedAsTaken(parser_->get())) return refuse(400, head);
    if (server_.gate) {
      Response response;
      bool admitted = false;
      try {
        admitted = server_.gate(head, response);
      } catch (...) {
        return refuse(500, head);
      }
      if (!admitted) return refuseWith(head, response);
    }
    const boost::optional<std::uint64_t> length = parser_->content_length();
    const std::size_t body = length               ? static_cast<std::size_t>(*length)
                             : parser_->chunked() ? limits().maxBody
                                                  : 0;
    if (body > 0) {
      if (!server_.reserve(body)) return refuse(503, head);
      reserved_ = body;
    }
    if (!parser_->is_done() &&
        beast::iequals(parser_->get()[bhttp::field::expect], "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      iovec part{const_cast<char*>(kContinue.data()), kContinue.size()};
      return sendAll(socket_, &part, 1, Clock::now() + limits().writeTimeout);
    }
    return true;
  }

  // Answers the request read, then the next ones of the connection as long as they come
  // promptly; the thread is the requests' from here, and no deadline may close the connection
  // under it.
  void serve() {
    stream_.expires_never();
    beast::error_code ec;
    const int number = stream_.socket().release(ec);
    if (!ec) released_ = Socket(number);
    try {
      while (answer() && nextHere()) {
      }
    } catch (...) {
      // Out of memory reading the next request, say: the connection ends with this session.
    }
  }

  // Gives the socket back to the reactor for asynchronous work. Should the reactor refuse it,
  // the asynchronous operation that follows fails at once and the connection ends.
  void attach() {
    if (!released_) return;
    beast::error_code ec;
    stream_.socket().assign(protocol_, released_.get(), ec);
    if (!ec) released_.release();  // Asio's to close now; still this session's when refused
  }

  static tcp protocolOf(const tcp::socket& socket) {
    beast::error_code ec;
    const tcp::endpoint local = socket.local_endpoint(ec);
    return !ec && local.address().is_v6() ? tcp::v6() : tcp::v4();
  }

  // Handles the request read and sends its answer; whether the connection stays open. What
  // the handler throws is answered 500, and the connection goes on.
  bool answer() {
    Request request = describeHead(*parser_);
    const bool keepAlive = parser_->get().keep_alive();
    request.body = std::move(parser_->get().body());
    parser_.reset();
    Response response;
    try {
      server_.handler(request, response);
    } catch (...) {
      std::any served = std::move(response.served);
      response = Response{};
      response.served = std::move(served);
      refusal(500, request, response);
    }
    std::string().swap(request.body);
    server_.bodies -= std::exchange(reserved_, 0);
    const bool close = !keepAlive || server_.stopping;
    const bool sent = send(response, close);
    log(request, response);
    return sent && !close;
  }

  // The server's refusal of a request into `response`; should it throw, the bare status.
  void refusal(int status, const Request& request, Response& response) noexcept {
    try {
      server_.refusal(status, request, response);
      return;
    } catch (...) {
    }
    std::any served = std::move(response.served);
    response = Response{};
    response.status = status;
    response.served = std::move(served);
  }

  // The logger's account of an answer. What it throws is dropped: what failed is the log
  // itself, and the answer was sent.
  void log(const Request& request, const Response& response) noexcept {
    try {
      server_.logger(request, response);
    } catch (...) {
    }
  }

  // Reads the next request on this thread if it comes within kStay: true when it is read whole.
  // Otherwise what came of it is kept, and the asynchronous reading goes on from there.
  bool nextHere() {
    beginRequest();
    const Clock::time_point until = Clock::now() + kStay;
    for (;;) {
      while (buffer_.size() > 0) {
        beast::error_code ec;
        const std::size_t used = parser_->put(buffer_.data(), ec);
        buffer_.consume(used);
        if (ec && ec != bhttp::error::need_more) {
          failed(ec);
          return false;
        }
        if (parser_->is_header_done() && !headChecked_ && !checkHead()) return false;
        if (parser_->is_done()) return true;
        if (used == 0) break;  // the head is not whole yet
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      pollfd p{socket_, POLLIN, 0};
      if (server_.stopping || left.count() <= 0 ||
          ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
        break;
      const ssize_t n = ::recv(socket_, buffer_.prepare(16384).data(), 16384, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        return false;  // the client closed, or a stop shut the reading side
      if (n > 0) buffer_.commit(static_cast<std::size_t>(n));
    }
    readOn(parser_->got_some() || buffer_.size() > 0);
    return false;
  }

  void failed(const beast::error_code& ec) {
    if (const int status = refusalStatus(ec)) refuse(status, describeHead(*parser_));
  }

  bool refuse(int status, const Request& request) {
    Response response;
    refusal(status, request, response);
    return refuseWith(request, response);
  }

  // Answers a refused request, then closes the connection: the sending side first, and what the
  // client still sends is read and dropped for a while. False: the request goes no further.
  bool refuseWith(const Request& request, const Response& response) {
    send(response, true);
    log(request, response);
    ::shutdown(socket_, SHUT_WR);
    attach();
    stream_.expires_after(kLingerTime);
    drop();
    return false;
  }

  void drop() {
    stream_.async_read_some(net::buffer(discard_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->dropped_ += n;
                              if (!ec && self->dropped_ < kLingerBytes) self->drop();
                            });
  }

  bool send(const Response& response, bool close) {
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
    return sendAll(socket_, parts, response.body.empty() ? 1 : 2,
                   Clock::now() + limits().writeTimeout);
  }

  Server::Impl& server_;
  const tcp protocol_;
  beast::tcp_stream stream_;
  // The socket's number, for the system calls and the stop's set; it closes nothing.
  const int socket_;
  Socket released_;            // the socket while out of Asio's hands: this session's to close
  beast::flat_buffer buffer_;  // what was read and not yet parsed: the next request's start
  std::optional<Parser> parser_;
  bool headChecked_ = false;  // checkHead() has run on the parser's request
  std::size_t reserved_ = 0;  // of the bodies' bound, for this request's body
  std::array<char, 16384> discard_;
  std::size_t dropped_ = 0;
};

}  // namespace

void Server::Impl::accept() {
  // Each connection's socket gets a strand of its own.
  acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;  // closed for a stop
    if (ec) {
      // Out of descriptors: wait for connections to close rather than spin.
      if (ec == net::error::no_descriptors || ec == net::error::no_buffer_space ||
          ec == net::error::no_memory || ec.value() == ENFILE) {
        acceptPause.expires_after(std::chrono::milliseconds(10));
        return acceptPause.async_wait([this](beast::error_code) { accept(); });
      }
      return accept();
    }
    socket.set_option(tcp::no_delay(true), ec);
    std::make_shared<Session>(*this, std::move(socket))->start();
    accept();
  });
}

Server::Server(Limits limits, Handler handler, Refusal refusal, Logger logger, Gate gate)
    : limits_(limits),
      impl_(std::make_unique<Impl>(limits_, std::move(handler), std::move(refusal),
                                   std::move(logger), std::move(gate))) {}

Server::~Server() = default;

int Server::bind(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* first = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc =
          ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &first);
      rc != 0)
    throw std::runtime_error("cannot listen on " + host + ":" + service + ": " +
                             ::gai_strerror(rc));
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> found(first, &::freeaddrinfo);
  int error = 0, family = AF_INET;
  Socket listening;
  for (const addrinfo* a = found.get(); a && !listening; a = a->ai_next) {
    Socket s(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
    if (!s) {
      error = errno;
      continue;
    }
    const int on = 1;
    ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The system's backlog, so that many clients connecting at once are all taken.
    if (::bind(s.get(), a->ai_addr, a->ai_addrlen) == 0 && ::listen(s.get(), SOMAXCONN) == 0) {
      listening = std::move(s);
      family = a->ai_family;
    } else {
      error = errno;
    }
  }
  if (!listening)
    throw std::runtime_error("cannot listen on " + host + ":" + service + ": " +
                             std::strerror(error));
  beast::error_code ec;
  impl_->acceptor.assign(family == AF_INET6 ? tcp::v6() : tcp::v4(), listening.get(), ec);
  if (ec)
    throw std::runtime_error("cannot listen on " + host + ":" + service + ": " + ec.message());
  listening.release();  // the acceptor's now
  return impl_->acceptor.local_endpoint().port();
}

void Server::run() {
  Impl& s = *impl_;
  if (s.stopping || !s.acceptor.is_open()) return;
  s.accept();
  // Every thread of the pool reads and handles requests; run() returns once the acceptor is
  // closed and every connection has ended.
  // Whatever might still throw past a connection's work ends no thread.
  auto work = [&s] {
    for (;;) {
      try {
        s.io.run();
        return;
      } catch (...) {
      }
    }
  };
  std::vector<std::thread> pool;
  for (int i = 1; i < limits_.threads; ++i) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

void Server::stop() {
  Impl& s = *impl_;
  {
    auto open = s.open.lock();
    open->stopped = true;
    s.stopping = true;
    // A connection waiting for a request ends; one whose request is being handled sends its
    // answer (the sending side stays open) and then closes.
    for (int connection : open->sockets) ::shutdown(connection, SHUT_RD);
  }
  net::post(s.acceptorStrand, [&s] {
    beast::error_code ignored;
    s.acceptor.close(ignored);
    s.acceptPause.cancel();
  });
}

}  // namespace nfpa::service::http
