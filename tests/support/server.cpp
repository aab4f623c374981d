#include "support/server.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "ado/ado.h"
#include "drivers/driver.h"
#include "platform/text.h"
#include "refdb/refdb.h"

namespace nfpa::test::server {

namespace {

// Any number will do, as long as nothing else on the server locks it.
constexpr const char* kTemplateLock = "SELECT pg_advisory_lock(571511)";
constexpr const char* kTemplateUnlock = "SELECT pg_advisory_unlock(571511)";

std::atomic<int> g_counter{0};

// A short hash of the reference database's sources, so that a template built from other
// sources is never taken for this one.
std::string sourcesHash() {
  std::size_t h = 0;
  for (const refdb::EmbeddedFile& f : refdb::embeddedFiles())
    h = h * 1000003u ^ std::hash<std::string_view>{}(f.name) ^
        (std::hash<std::string_view>{}(f.contents) << 1);
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 12; ++i, h >>= 4) out += digits[h & 15];
  return out;
}

bool exists(Connection& admin, const std::string& database) {
  auto answer =
      admin.execute("SELECT 1 FROM pg_database WHERE datname = " + text::quoted(database));
  return answer && !answer->rows.empty();
}

// The template for `content`, built when the server does not hold it yet.
std::string templateFor(Content content) {
  const std::string name =
      "nfpa_tpl_" + sourcesHash() + (content == Content::Demo ? "_demo" : "_schema");
  // Waiting for another process that builds the template takes as long as the build: no
  // lock timeout on this connection.
  Connection admin(drivers::connectionStringWithout(*configured(), {"Lock Timeout"}) +
                   "Lock Timeout=0;");
  admin.Open();
  if (exists(admin, name)) return name;
  admin.execute(kTemplateLock);
  try {
    if (!exists(admin, name)) {
      // Built under another name and renamed when whole: a run stopped half-way leaves no
      // template that looks usable.
      const std::string building = name + "_building";
      admin.execute("DROP DATABASE IF EXISTS " + building + " WITH (FORCE)");
      admin.execute("CREATE DATABASE " + building);
      {
        Connection c(withDatabase(*configured(), building));
        c.Open();
        refdb::build(c, content == Content::Demo);
      }
      admin.execute("ALTER DATABASE " + building + " RENAME TO " + name);
    }
  } catch (...) {
    admin.execute(kTemplateUnlock);
    throw;
  }
  admin.execute(kTemplateUnlock);
  return name;
}

}  // namespace

std::optional<std::string> configured() {
  const char* value = std::getenv("NFPA_TEST_SERVER");
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::string withDatabase(std::string_view server, std::string_view database) {
  return drivers::connectionStringWithout(server, {"Database"}) +
         "Database=" + std::string(database) + ";";
}

std::string createDatabase(Content content) {
  const std::string name = "nfpa_t" + std::to_string(getpid()) + "_" + std::to_string(++g_counter);
  const std::string source = content == Content::Empty ? "" : templateFor(content);
  Connection admin(*configured());
  admin.Open();
  admin.execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  admin.execute("CREATE DATABASE " + name +
                (source.empty() ? "" : " TEMPLATE " + source + " STRATEGY FILE_COPY"));
  return name;
}

void dropDatabase(const std::string& name) {
  Connection admin(*configured());
  admin.Open();
  admin.execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
}

namespace {

std::string procFile(int pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The state letter of a process (/proc/PID/stat, after the name in parentheses).
char stateOf(int pid) {
  const std::string stat = procFile(pid, "stat");
  const std::size_t close = stat.rfind(") ");
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

}  // namespace

bool isLocalBackend(int pid, const std::string& database) {
  // The title is "postgres: USER DATABASE HOST(PORT) STATE".
  return pid > 0 && procFile(pid, "comm") == "postgres\n" &&
         procFile(pid, "cmdline").find(" " + database + " ") != std::string::npos;
}

bool returnsWhileStopped(int pid, std::chrono::milliseconds wait,
                         const std::function<void()>& call) {
  if (kill(pid, SIGSTOP) != 0) throw std::runtime_error("cannot stop the server process");
  struct Resume {
    int pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{pid};
  // Stopped indeed before the call sends anything: it may otherwise answer a first command.
  for (int i = 0; stateOf(pid) != 'T'; ++i) {
    if (i == 1000) throw std::runtime_error("the server process did not stop");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::future<void> done = std::async(std::launch::async, call);
  const bool returned = done.wait_for(wait) == std::future_status::ready;
  kill(pid, SIGCONT);
  done.get();
  return returned;
}

}  // namespace nfpa::test::server
