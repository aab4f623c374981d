// The watch over a connection's socket, on sockets of the test's own: the socket a connection's
// opening connected, told from others that appeared with it; a command whose answer does not
// come within its bound ends with the socket shut down, and one answered in time leaves it
// alone.
#include "drivers/odbc/socket_watch.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nfpa::drivers::odbc {
namespace {

using std::chrono::milliseconds;

// A socket descriptor, closed with the object.
struct Socket {
  explicit Socket(int fd = -1) : fd(fd) {}
  Socket(Socket&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
  int fd;
};

int localPort(int fd) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  return ntohs(a.sin_port);
}

// A TCP socket listening on the loopback address, on a port the system chose. Nothing accepts:
// a connection to it is made, and never answered.
Socket tcpListener() {
  Socket s(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(listen(s.fd, 16), 0);
  return s;
}

Socket tcpClient(int port) {
  Socket s(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return s;
}

sockaddr_un unixAddress(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  return a;
}

Socket unixListener(const std::string& path) {
  Socket s(socket(AF_UNIX, SOCK_STREAM, 0));
  const sockaddr_un a = unixAddress(path);
  EXPECT_EQ(bind(s.fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(listen(s.fd, 16), 0);
  return s;
}

Socket unixClient(const std::string& path) {
  Socket s(socket(AF_UNIX, SOCK_STREAM, 0));
  const sockaddr_un a = unixAddress(path);
  EXPECT_EQ(connect(s.fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
  return s;
}

// Receives a byte, giving up after 20 s: a safety net, so that a watch that fails shows as a
// failed test instead of one that never ends. 0 for a socket shut down, 1 for a byte, -1 for
// the safety net.
ssize_t receive(int fd) {
  const timeval net{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &net, sizeof net);
  char byte = 0;
  return recv(fd, &byte, 1, 0);
}

TEST(SocketWatch, TheConnectionsSocketIsToldFromOthersOpenedWithIt) {
  const Socket tcp = tcpListener();
  const int port = localPort(tcp.fd);
  const std::filesystem::path folder =
      std::filesystem::path(testing::TempDir()) / ("nfpa_socket_watch_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string server = (folder / ".s.PGSQL.5432").string();
  const std::string other = (folder / "other.sock").string();
  const Socket serverListener = unixListener(server);
  const Socket otherListener = unixListener(other);
  const Socket before = tcpClient(port);  // there before: never one of those opened

  std::vector<Socket> sockets;
  bool asked = false;
  const auto ends = [&](std::optional<TcpEnds> answer) {
    return [&asked, answer] {
      asked = true;
      return answer;
    };
  };

  // Alone: the server is not asked.
  std::vector<StreamSocket> opened = socketsOpenedBy([&] { sockets.push_back(tcpClient(port)); });
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(connectionSocket(opened, ends(TcpEnds{1, 1})), sockets.back().fd);
  EXPECT_FALSE(asked);

  // Two TCP sockets: the one with the ends the server sees, and none when neither has them.
  opened = socketsOpenedBy([&] {
    sockets.push_back(tcpClient(port));
    sockets.push_back(tcpClient(port));
  });
  ASSERT_EQ(opened.size(), 2u);
  const int second = sockets.back().fd;
  EXPECT_EQ(connectionSocket(opened, ends(TcpEnds{localPort(second), port})), second);
  EXPECT_TRUE(asked);
  EXPECT_EQ(connectionSocket(opened, ends(TcpEnds{localPort(second), port + 1})), -1);

  // A Unix-domain connection with another socket: the one connected to a PostgreSQL socket file;
  // none when two are.
  opened = socketsOpenedBy([&] {
    sockets.push_back(unixClient(other));
    sockets.push_back(unixClient(server));
    sockets.push_back(tcpClient(port));
  });
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(connectionSocket(opened, ends(std::nullopt)), sockets[sockets.size() - 2].fd);
  opened = socketsOpenedBy([&] {
    sockets.push_back(unixClient(server));
    sockets.push_back(unixClient(server));
  });
  EXPECT_EQ(connectionSocket(opened, ends(std::nullopt)), -1);

  // Nothing opened: no socket.
  EXPECT_EQ(connectionSocket(socketsOpenedBy([] {}), ends(std::nullopt)), -1);
  std::filesystem::remove_all(folder);
}

// Each command ends at its own deadline: a short bound is kept while a command with a long one
// waits, and only the short one's socket is shut down.
TEST(SocketWatch, ACommandWithoutAnAnswerWithinItsBoundEndsWithTheSocketShutDown) {
  const Socket listener = tcpListener();
  const Socket slowSocket = tcpClient(localPort(listener.fd));
  const Socket quickSocket = tcpClient(localPort(listener.fd));
  SocketWatch slow(slowSocket.fd, milliseconds(60000));
  SocketWatch quick(quickSocket.fd, milliseconds(300));
  const SocketWatch::Command waiting(&slow);  // the watchdog sleeps toward its deadline
  const auto start = std::chrono::steady_clock::now();
  {
    const SocketWatch::Command command(&quick);
    EXPECT_EQ(receive(quickSocket.fd), 0);  // the end of the stream: shut down
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(300));
  EXPECT_TRUE(quick.abandoned());
  EXPECT_FALSE(slow.abandoned());
}

// Commands answered in time leave the socket as it was, also once their deadlines have passed.
TEST(SocketWatch, CommandsAnsweredInTimeLeaveTheSocketAlone) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const Socket mine(pair[0]), server(pair[1]);
  SocketWatch watch(mine.fd, milliseconds(100));
  for (int i = 0; i < 3; ++i) {
    const SocketWatch::Command command(&watch);
    ASSERT_EQ(write(server.fd, "x", 1), 1);
    EXPECT_EQ(receive(mine.fd), 1);
  }
  usleep(300000);
  EXPECT_FALSE(watch.abandoned());
  ASSERT_EQ(write(server.fd, "x", 1), 1);
  EXPECT_EQ(receive(mine.fd), 1);
}

}  // namespace
}  // namespace nfpa::drivers::odbc
