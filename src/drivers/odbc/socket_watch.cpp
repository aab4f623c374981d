#include "drivers/odbc/socket_watch.h"

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

namespace nfpa::drivers::odbc {

namespace {

// The connected stream sockets of this process now, from its descriptors (/proc/self/fd). A
// descriptor another thread closes meanwhile is left out.
std::vector<StreamSocket> streamSockets() {
  std::vector<StreamSocket> out;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return out;
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;  // "." and ".."
    struct stat st {};
    if (fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &length) != 0 ||
        type != SOCK_STREAM)
      continue;
    sockaddr_storage peer{};
    length = sizeof peer;
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
      continue;  // listening, or not connected
    out.push_back({static_cast<int>(fd), static_cast<unsigned long>(st.st_ino)});
  }
  closedir(dir);
  return out;
}

// The port of an Internet address; 0 for any other family.
int portOf(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return 0;
}

struct Ends {
  sockaddr_storage local{};
  sockaddr_storage peer{};
};

Ends endsOf(int fd) {
  Ends e;
  socklen_t length = sizeof e.local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&e.local), &length);
  length = sizeof e.peer;
  getpeername(fd, reinterpret_cast<sockaddr*>(&e.peer), &length);
  return e;
}

bool isInternet(const sockaddr_storage& a) {
  return a.ss_family == AF_INET || a.ss_family == AF_INET6;
}

// Whether a Unix-domain socket is connected to a PostgreSQL server's socket file.
bool toPostgresSocketFile(const sockaddr_storage& peer) {
  if (peer.ss_family != AF_UNIX) return false;
  const auto& un = reinterpret_cast<const sockaddr_un&>(peer);
  const std::string_view path(un.sun_path, strnlen(un.sun_path, sizeof un.sun_path));
  const std::size_t slash = path.rfind('/');
  return path.substr(slash == std::string_view::npos ? 0 : slash + 1).starts_with(".s.PGSQL.");
}

}  // namespace

std::vector<StreamSocket> socketsOpenedBy(const std::function<void()>& open) {
  static std::mutex opening;
  std::lock_guard lock(opening);
  const std::vector<StreamSocket> before = streamSockets();
  open();
  std::vector<StreamSocket> opened = streamSockets();
  std::erase_if(opened, [&](const StreamSocket& s) {
    return std::any_of(before.begin(), before.end(),
                       [&](const StreamSocket& b) { return b.fd == s.fd && b.inode == s.inode; });
  });
  return opened;
}

int connectionSocket(const std::vector<StreamSocket>& opened,
                     const std::function<std::optional<TcpEnds>()>& ends) {
  if (opened.size() <= 1) return opened.empty() ? -1 : opened.front().fd;
  const std::optional<TcpEnds> tcp = ends();
  int found = -1;
  for (const StreamSocket& s : opened) {
    const Ends e = endsOf(s.fd);
    const bool ours = tcp ? isInternet(e.local) && portOf(e.local) == tcp->clientPort &&
                                portOf(e.peer) == tcp->serverPort
                          : toPostgresSocketFile(e.peer);
    if (!ours) continue;
    if (found >= 0) return -1;  // two alike: neither can be told for the connection's
    found = s.fd;
  }
  return found;
}

void boundTcp(int fd, std::chrono::milliseconds bound) {
  if (!isInternet(endsOf(fd).local) || bound.count() <= 0) return;
  // The system's limits: 32767 s between probes, and an unsigned number of milliseconds.
  const int probe =
      static_cast<int>(std::clamp<long long>(bound.count() / 4000, 1, 32767));  // seconds
  const int on = 1, probes = 3;
  const unsigned userTimeout =
      static_cast<unsigned>(std::min<long long>(bound.count(), 2147483647));
  // Best effort: the watchdog keeps the bound of a command whatever the system does.
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &probe, sizeof probe);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &probe, sizeof probe);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
}

// ---- The watchdog ----------------------------------------------------------------------------
//
// One thread for every watch of the process, asleep until the earliest deadline it knows of. A
// command arms its watch with a lock taken and given back, and wakes the thread only when its
// deadline comes before the one the thread sleeps to: when the thread sleeps without one (no
// command was waiting when it last looked). Commands in a row on a busy connection wake it about
// once a bound, when the deadline it slept to has passed and it finds the later ones.

class Watchdog {
 public:
  // Never destroyed: its thread waits on it to the end of the process, static destruction
  // included.
  static Watchdog& instance() {
    static Watchdog* watchdog = new Watchdog;
    return *watchdog;
  }

  void add(SocketWatch* w) {
    std::lock_guard lock(mutex_);
    watches_.push_back(w);
  }
  void remove(SocketWatch* w) {
    std::lock_guard lock(mutex_);
    std::erase(watches_, w);
  }

  void arm(SocketWatch* w) {
    const auto deadline = std::chrono::steady_clock::now() + w->bound_;
    std::lock_guard lock(mutex_);
    w->deadline_ = deadline;
    w->armed_ = true;
    if (deadline < sleepsTo_) {
      sleepsTo_ = deadline;
      wake_.notify_one();
    }
  }
  void disarm(SocketWatch* w) {
    std::lock_guard lock(mutex_);
    w->armed_ = false;
  }

 private:
  Watchdog() {
    std::thread([this] { run(); }).detach();
  }

  [[noreturn]] void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      auto next = std::chrono::steady_clock::time_point::max();
      for (SocketWatch* w : watches_) {
        if (!w->armed_) continue;
        if (w->deadline_ <= now) {
          // Marked first: the driver's receive on it returns at once once it is shut, and
          // the command that failed must find why. The descriptor stays the connection's,
          // which closes it.
          w->abandoned_.store(true, std::memory_order_release);
          w->armed_ = false;
          shutdown(w->fd_, SHUT_RDWR);
        } else {
          next = std::min(next, w->deadline_);
        }
      }
      sleepsTo_ = next;
      if (next == std::chrono::steady_clock::time_point::max())
        wake_.wait(lock);
      else
        wake_.wait_until(lock, next);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<SocketWatch*> watches_;
  std::chrono::steady_clock::time_point sleepsTo_ = std::chrono::steady_clock::time_point::max();
};

SocketWatch::SocketWatch(int fd, std::chrono::milliseconds bound) : fd_(fd), bound_(bound) {
  Watchdog::instance().add(this);
}

SocketWatch::~SocketWatch() {
  Watchdog::instance().remove(this);
}

SocketWatch::Command::Command(SocketWatch* watch) : watch_(watch) {
  if (watch_) Watchdog::instance().arm(watch_);
}

SocketWatch::Command::~Command() {
  if (watch_) Watchdog::instance().disarm(watch_);
}

}  // namespace nfpa::drivers::odbc
