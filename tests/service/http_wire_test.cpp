// What the service's HTTP server speaks on the wire, byte for byte, with clients other than the
// tests' usual one: requests sent one after the other without waiting (pipelined), a client
// that waits for "100 Continue" before its body (curl does for bodies over 1 KB), HTTP/1.0,
// percent-encoded paths, what it refuses before any route sees the request, and clients that
// send slowly, or hold bodies back, or send them without a token.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/http_service.h"

namespace nfpa {
namespace {

using test::Database;
using test::RunningService;

constexpr const char* kReading =
    R"({"invntBase_dados": "SQLSERVER", "invntUsuario_internet_id": 7,)"
    R"( "INvntSolicit_Embarque_Container_ID": 1})";

// A raw connection to the service.
class Wire {
 public:
  // `wait`: how long a read waits for the service before it gives up (as if the service closed).
  explicit Wire(int port, int seconds = 10) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval wait{seconds, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Wire() { ::close(socket_); }

  bool connected() const { return connected_; }
  // Whether every byte was taken (false once the service closed its side and the system
  // refused the rest).
  bool send(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n = ::send(socket_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }
  // What arrives up to and including `end`, or up to the service's close.
  std::string readUntil(const std::string& end) {
    std::string got;
    char c;
    while (got.size() < end.size() || got.compare(got.size() - end.size(), end.size(), end) != 0) {
      if (::recv(socket_, &c, 1, 0) != 1) break;
      got += c;
    }
    return got;
  }
  // Everything until the service closes the connection (or the wait is over).
  std::string readToClose() {
    std::string got;
    char chunk[4096];
    ssize_t n;
    while ((n = ::recv(socket_, chunk, sizeof chunk, 0)) > 0)
      got.append(chunk, static_cast<std::size_t>(n));
    gaveUp_ = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    return got;
  }
  // Whether the last readToClose ended because the wait was over, not because the service
  // closed the connection.
  bool gaveUp() const { return gaveUp_; }

 private:
  int socket_;
  bool connected_ = false, gaveUp_ = false;
};

std::string post(const std::string& path, const std::string& body, const std::string& more = {}) {
  return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + more +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The status codes of the answers in `text`, in their order.
std::vector<int> statuses(const std::string& text) {
  std::vector<int> found;
  for (std::size_t at = 0; (at = text.find("HTTP/1.1 ", at)) != std::string::npos; at += 9)
    found.push_back(std::stoi(text.substr(at + 9, 3)));
  return found;
}

TEST(HttpWire, PipelinedRequestsAreAnsweredInTheirOrder) {
  Database db;
  RunningService service(test::serviceOptions(db));
  Wire wire(service.port());
  ASSERT_TRUE(wire.connected());
  ASSERT_TRUE(wire.send(post("/v1/methods/gConsulta_Lista_Emb_Dest_PA", kReading) +
                        "GET /v1/methods/nothing HTTP/1.1\r\nHost: x\r\n\r\n" +
                        "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  const std::string answers = wire.readToClose();
  EXPECT_EQ(statuses(answers), (std::vector<int>{200, 404, 200})) << answers;
  EXPECT_LT(answers.find("\"result\": 0"), answers.find("unknown method \\\"nothing\\\""));
  EXPECT_LT(answers.find("unknown method"), answers.find("\"status\": \"ok\""));
  EXPECT_NE(answers.find("Connection: close"), std::string::npos);
}

TEST(HttpWire, AClientWaitingForContinueIsToldToSendItsBody) {
  Database db;
  RunningService service(test::serviceOptions(db));
  Wire wire(service.port());
  const std::string request = post("/v1/methods/gConsulta_Lista_Emb_Dest_PA", kReading,
                                   "Expect: 100-continue\r\nConnection: close\r\n");
  const std::size_t head = request.find("\r\n\r\n") + 4;
  ASSERT_TRUE(wire.send(request.substr(0, head)));
  EXPECT_EQ(wire.readUntil("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(wire.send(request.substr(head)));
  const std::string answer = wire.readToClose();
  EXPECT_EQ(statuses(answer), std::vector<int>{200}) << answer;
  EXPECT_NE(answer.find("\"result\": 0"), std::string::npos) << answer;
}

TEST(HttpWire, RequestsTheServerRefusesAreAnsweredInJsonAndTheConnectionCloses) {
  Database db;
  service::Options options = test::serviceOptions(db);
  options.maxBody = 4096;
  RunningService service(options);
  const struct {
    const char* name;
    std::string request;
    int status;
    std::string error;  // a part of the error message
  } cases[] = {
      {"no request line", "NOT HTTP AT ALL\r\n\r\n", 400, "malformed request"},
      {"a head over 8 KB",
       "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(9000, 'a') + "\r\n\r\n", 431,
       "larger than the service takes (8192 bytes)"},
      {"a body over the limit, sent whole",
       post("/v1/methods/gConsulta_NF_PA", "{\"x\": \"" + std::string(1 << 20, 'x') + "\"}"), 413,
       "larger than the service takes (4096 bytes"},
      {"a negative length",
       "POST /v1/methods/gConsulta_NF_PA HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n", 400,
       "malformed request"},
      // A coding the server does not undo would leave the body as sent, taken for JSON.
      {"a body coded with gzip, then chunked",
       "POST /v1/methods/gConsulta_NF_PA HTTP/1.1\r\nHost: x\r\n"
       "Transfer-Encoding: gzip, chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
       400, "malformed request"},
      {"chunked twice",
       "POST /v1/methods/gConsulta_NF_PA HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
       "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
       400, "malformed request"},
      {"HTTP/1.1 without Host", "GET /healthz HTTP/1.1\r\n\r\n", 400, "malformed request"},
      // A call's body that says it is no JSON is refused on its head, unread.
      {"a text body",
       "POST /v1/methods/gConsulta_NF_PA HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
       "Content-Length: 3000\r\n\r\n",
       415, "the request body must be JSON"},
      {"two Hosts", "GET /healthz HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400,
       "malformed request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Wire wire(service.port());
    wire.send(c.request);  // the service may refuse before it has read every byte
    const std::string answer = wire.readToClose();
    EXPECT_EQ(statuses(answer), std::vector<int>{c.status}) << answer.substr(0, 300);
    EXPECT_NE(answer.find("Content-Type: application/json"), std::string::npos);
    EXPECT_NE(answer.find(c.error), std::string::npos) << answer.substr(0, 300);
    EXPECT_NE(answer.find("\r\nX-Request-Id: "), std::string::npos) << answer.substr(0, 300);
  }
}

// A client cannot hold a thread for longer than the timeouts: not by stopping within a request,
// nor by keeping a connection it does not use.
TEST(HttpWire, SilentClientsAreDroppedAfterTheTimeouts) {
  Database db;
  service::Options options = test::serviceOptions(db);
  options.readTimeout = std::chrono::seconds(1);
  options.keepAlive = std::chrono::seconds(1);
  RunningService service(options);
  const struct {
    const char* name;
    std::string request;
    std::vector<int> answered;
  } cases[] = {
      {"half a head", "GET /healthz HTTP/1.1\r\nHo", {}},
      {"a head without all its body",
       "POST /v1/methods/gConsulta_NF_PA HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"x\"",
       {}},
      {"an answered request, then nothing", "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", {200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Wire wire(service.port());
    ASSERT_TRUE(wire.send(c.request));
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = wire.readToClose();  // the client's own wait is 10 seconds
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(statuses(answer), c.answered) << answer;
  }
}

// Sends `bytes` one at a time, `pause` apart, on a thread of its own, until all are sent or the
// service closes the connection; `whole` before them at once.
class Trickle {
 public:
  Trickle(int port, std::string bytes, std::chrono::milliseconds pause, std::string whole = {})
      : wire_(std::make_unique<Wire>(port)), thread_([this, bytes, pause, whole] {
          if (!whole.empty() && !wire_->send(whole)) return;
          for (char c : bytes) {
            if (stop_ || !wire_->send(std::string(1, c))) return;
            std::this_thread::sleep_for(pause);
          }
          done_ = true;
        }) {}
  ~Trickle() {
    stop_ = true;
    thread_.join();
  }
  Wire& wire() { return *wire_; }
  // Whether every byte was sent.
  bool done() const { return done_; }

 private:
  std::unique_ptr<Wire> wire_;
  std::atomic<bool> stop_ = false, done_ = false;
  std::thread thread_;
};

// A whole request must arrive within the read timeout, however its bytes are spread: a client
// that sends a byte of its head every tenth of a second never waits a second between two, and
// is still dropped once the second is over.
TEST(HttpWire, ARequestMustArriveWithinTheReadTimeoutWhole) {
  Database db;
  service::Options options = test::serviceOptions(db);
  options.readTimeout = std::chrono::seconds(1);
  RunningService service(options);
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "the second request of a kept connection" : "the first request");
    const std::string answered = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
    Trickle slow(
        service.port(),
        "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(200, 'a') + "\r\n\r\n",
        std::chrono::milliseconds(100), kept ? answered : "");
    // The service closes the connection long before the 20 seconds the head would take; the
    // reading client waits 10 at most, and reads nothing but the first request's answer.
    const std::string answer = slow.wire().readToClose();
    EXPECT_FALSE(slow.wire().gaveUp());
    EXPECT_EQ(statuses(answer), kept ? std::vector<int>{200} : std::vector<int>{}) << answer;
    EXPECT_FALSE(slow.done());
  }
}

// Clients that send their requests slowly hold no thread: with two threads and six such
// clients, the health check and a call are still answered while they trickle.
TEST(HttpWire, SlowClientsHoldNoThread) {
  Database db;
  service::Options options = test::serviceOptions(db);
  options.connections = 2;
  options.readTimeout = std::chrono::seconds(60);
  RunningService service(options);
  std::vector<std::unique_ptr<Trickle>> slow;
  for (int i = 0; i < 6; ++i)
    slow.push_back(std::make_unique<Trickle>(service.port(),
                                             i % 2 ? post("/v1/methods/gConsulta_NF_PA", kReading)
                                                   : "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n",
                                             std::chrono::milliseconds(200)));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // every one has begun
  for (const std::string& request :
       {std::string("GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"),
        post("/v1/methods/gConsulta_Lista_Emb_Dest_PA", kReading, "Connection: close\r\n")}) {
    // A client that waits 3 seconds: the slow clients take 10 and more to send their requests.
    Wire wire(service.port(), 3);
    ASSERT_TRUE(wire.send(request));
    const std::string answer = wire.readToClose();
    EXPECT_EQ(statuses(answer), std::vector<int>{200}) << answer;
  }
  for (const auto& s : slow) EXPECT_FALSE(s->done());
}

// A path that needs a token is decided on the request's head: without a good token it is
// answered 401 at once, its body unread (the client has sent none of it yet).
TEST(HttpWire, AStrangersBodyIsRefusedUnread) {
  Database db;
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("nfpa-wire-tokens-" + std::to_string(::getpid()));
  std::ofstream(file) << "front-end-0123456789\n";
  service::Options options = test::serviceOptions(db);
  options.tokenFile = file.string();
  RunningService service(options);
  for (const std::string token : {"", "Authorization: Bearer not-the-token\r\n"}) {
    SCOPED_TRACE(token);
    Wire wire(service.port(), 3);
    ASSERT_TRUE(wire.send("POST /v1/methods/gGrava_NF_PA HTTP/1.1\r\nHost: x\r\n" + token +
                          "Content-Length: 30000000\r\n\r\n"));
    const std::string answer = wire.readToClose();
    EXPECT_EQ(statuses(answer), std::vector<int>{401}) << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    EXPECT_NE(answer.find("X-Request-Id: "), std::string::npos) << answer;
  }
  std::filesystem::remove(file);
}

// The bodies held at once are bounded together: one that would go beyond is answered 503 with
// Retry-After, unread, and taken once room is made.
TEST(HttpWire, BodiesHeldAtOnceAreBounded) {
  Database db;
  service::Options options = test::serviceOptions(db);
  options.maxBody = 4096;
  options.maxBodies = 5000;
  RunningService service(options);
  const std::string body = std::string(kReading) + std::string(3000 - std::strlen(kReading), ' ');
  const std::string request =
      post("/v1/methods/gConsulta_Lista_Emb_Dest_PA", body, "Connection: close\r\n");
  const std::size_t head = request.find("\r\n\r\n") + 4;
  Wire first(service.port()), second(service.port(), 3);
  ASSERT_TRUE(first.send(request.substr(0, head + 10)));  // 3000 bytes held from here
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(second.send(request.substr(0, head)));
  const std::string refused = second.readToClose();
  EXPECT_EQ(statuses(refused), std::vector<int>{503}) << refused;
  EXPECT_NE(refused.find("Retry-After: 1"), std::string::npos) << refused;
  EXPECT_NE(refused.find("--max-bodies"), std::string::npos) << refused;
  // The first body, once whole, is answered, and its room is free again.
  ASSERT_TRUE(first.send(request.substr(head + 10)));
  EXPECT_EQ(statuses(first.readUntil("}\n")), std::vector<int>{200});
  Wire third(service.port());
  ASSERT_TRUE(
      third.send(post("/v1/methods/gConsulta_Lista_Emb_Dest_PA", body, "Connection: close\r\n")));
  EXPECT_EQ(statuses(third.readToClose()), std::vector<int>{200});
}

TEST(HttpWire, AChunkedBodyIsTakenWhole) {
  Database db;
  RunningService service(test::serviceOptions(db));
  Wire wire(service.port());
  const std::string body = kReading;
  const std::string first = body.substr(0, 20), rest = body.substr(20);
  auto hex = [](std::size_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "%zx", n);
    return std::string(text);
  };
  ASSERT_TRUE(
      wire.send("POST /v1/methods/gConsulta_Lista_Emb_Dest_PA HTTP/1.1\r\nHost: x\r\n"
                "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                hex(first.size()) + "\r\n" + first + "\r\n" + hex(rest.size()) + "\r\n" + rest +
                "\r\n0\r\n\r\n"));
  const std::string answer = wire.readToClose();
  EXPECT_EQ(statuses(answer), std::vector<int>{200}) << answer;
  EXPECT_NE(answer.find("\"result\": 0"), std::string::npos) << answer;
}

// A call whose request says nothing of its body's type is read as JSON, as it always was.
TEST(HttpWire, ABodyWithoutContentTypeIsReadAsJson) {
  Database db;
  RunningService service(test::serviceOptions(db));
  Wire wire(service.port());
  ASSERT_TRUE(wire.send(
      "POST /v1/methods/gConsulta_Lista_Emb_Dest_PA HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
      "Content-Length: " +
      std::to_string(std::strlen(kReading)) + "\r\n\r\n" + kReading));
  const std::string answer = wire.readToClose();
  EXPECT_EQ(statuses(answer), std::vector<int>{200}) << answer;
  EXPECT_NE(answer.find("\"result\": 0"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\r\nX-Request-Id: "), std::string::npos) << answer;
}

TEST(HttpWire, PercentEncodedPathsAndHttp10) {
  Database db;
  RunningService service(test::serviceOptions(db));
  {
    Wire wire(service.port());
    wire.send(post("/v1/methods/gConsulta%5FLista_Emb_Dest_PA?ignored=1", kReading,
                   "Connection: close\r\n"));
    const std::string answer = wire.readToClose();
    EXPECT_EQ(statuses(answer), std::vector<int>{200}) << answer;
    EXPECT_NE(answer.find("\"result\": 0"), std::string::npos) << answer;
  }
  {
    // An HTTP/1.0 client keeps no connection unless it asks to: the answer says the
    // connection closes, and it does.
    Wire wire(service.port());
    wire.send("GET /healthz HTTP/1.0\r\n\r\n");
    const std::string answer = wire.readToClose();
    EXPECT_EQ(statuses(answer), std::vector<int>{200}) << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
  }
}

// A log that fails (here by throwing what no handler expects) fails no answer: each request of
// the connection is answered, the ones after the failure too.
TEST(HttpWire, ALogThatThrowsEndsNoConnection) {
  Database db;
  service::Options options = test::serviceOptions(db);
  options.logLine = [](const std::string&) { throw 42; };
  RunningService service(options);
  Wire wire(service.port());
  ASSERT_TRUE(wire.connected());
  ASSERT_TRUE(wire.send(post("/v1/methods/gConsulta_Lista_Emb_Dest_PA", kReading) +
                        "GET /v1/methods/nothing HTTP/1.1\r\nHost: x\r\n\r\n" +
                        "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  const std::string answers = wire.readToClose();
  EXPECT_EQ(statuses(answers), (std::vector<int>{200, 404, 200})) << answers;
  EXPECT_FALSE(wire.gaveUp());
}

}  // namespace
}  // namespace nfpa
