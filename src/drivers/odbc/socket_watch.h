// A bound the client keeps on its server's answers, whatever the server does.
//
// A server that stops answering (its machine frozen, its process stopped, a network that drops
// every packet) enforces none of its own timeouts, and a cancel request reaches a process that
// does not act on it: the driver waits in a receive without end. Its kernel may even go on
// acknowledging what it is sent and answering keepalive probes, so that TCP itself sees nothing
// wrong. The bound is therefore kept on this side: when a command has waited for its answer
// past its deadline, a watchdog thread shuts the connection's socket down (shutdown(2), both
// ways). The driver's receive returns at once with the connection lost, the command fails, and
// the connection is abandoned: nothing can be sent on it again, so what it had not committed
// never is; its owner opens a new one. The server, once it runs again, finds the connection
// gone and takes back the transaction that was open.
//
// The socket is the driver's, which the driver does not show (psqlODBC keeps libpq's connection
// to itself): it is found among the descriptors of the process, as the one that appeared while
// the connection was opened (socketsOpenedBy, connectionSocket).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace nfpa::drivers::odbc {

// A connected stream socket of this process: its descriptor, and the inode that tells it from
// a later socket given the same descriptor.
struct StreamSocket {
  int fd = -1;
  unsigned long inode = 0;
};

// The sockets that `open` connected: those that appeared while it ran. Connections are opened
// through here one at a time in the process, so that no other connection's socket appears
// among them; a socket another part of the process made meanwhile may.
std::vector<StreamSocket> socketsOpenedBy(const std::function<void()>& open);

// The two ends of a TCP connection as its server sees them: the client's port and its own.
struct TcpEnds {
  int clientPort = 0;
  int serverPort = 0;
};

// The connection's socket among `opened` (socketsOpenedBy): the only one; or, when others
// appeared with it, the TCP socket whose ends are `ends` (asked of the server only then: null
// for a Unix-domain connection), or else the only Unix-domain socket connected to a PostgreSQL
// socket file (.s.PGSQL.PORT). -1 when no socket, or more than one, answers that description.
int connectionSocket(const std::vector<StreamSocket>& opened,
                     const std::function<std::optional<TcpEnds>()>& ends);

// The same bound given to the system for a TCP socket: TCP_USER_TIMEOUT, and keepalive probes
// from a quarter of the bound without traffic, so that a peer that no longer acknowledges
// anything (a machine gone, a network cut) drops the connection even between commands. Nothing
// for a Unix-domain socket.
void boundTcp(int fd, std::chrono::milliseconds bound);

// The watch over one connection's socket: while a command lasts (Command), its answer is
// awaited no longer than the bound, and the socket is shut down when it is. One thread watches
// every socket of the process; it starts with the first watch.
class SocketWatch {
 public:
  SocketWatch(int fd, std::chrono::milliseconds bound);
  // The socket is no longer watched, nor ever touched again, once the destructor returns: the
  // connection may close it.
  ~SocketWatch();
  SocketWatch(const SocketWatch&) = delete;
  SocketWatch& operator=(const SocketWatch&) = delete;

  // One command, from its sending to its whole answer.
  class Command {
   public:
    explicit Command(SocketWatch* watch);  // nullptr: no bound
    ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

   private:
    SocketWatch* watch_;
  };

  // Whether the socket was shut down: a command outlived the bound. For good.
  bool abandoned() const { return abandoned_.load(std::memory_order_acquire); }
  std::chrono::milliseconds bound() const { return bound_; }

 private:
  friend class Watchdog;
  const int fd_;
  const std::chrono::milliseconds bound_;
  // Guarded by the watchdog's lock.
  std::chrono::steady_clock::time_point deadline_;
  bool armed_ = false;
  std::atomic<bool> abandoned_{false};
};

}  // namespace nfpa::drivers::odbc
