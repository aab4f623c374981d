// Each of the ten methods' main path on a database that holds a terminal's history: the demo
// data with N declarations written beside it by `nfpa init --history N` (refdb/history.sql),
// the demo's shipper 1 the most frequent shipper of that history and its recipients 2 and 3
// the most frequent recipients. History/<method>/N for N = 0, 10,000, 100,000 and 1,000,000;
// the cost at N against the cost at 0 is what scripts/bench.sh --history prints.
//
// NFPA_BENCH_HISTORY, when set, names the databases instead: a connection string in which
// "{history}" stands for N, of databases built beforehand with `nfpa init --history N` (or
// --demo for 0), SQLite files or databases on a server; scripts/bench.sh --history builds them
// so, which spares loading a million declarations under valgrind once per method.
//
// The call measured is the method's first step of nfpa demo's walk (demo_steps.cpp): the steps
// before it are made untimed in prepare, inside a transaction of the benchmark's connection
// that the next prepare rolls back, so that every call starts from the same database and a
// registration's new rows get the same ids every time. The methods' units then take a
// savepoint inside that transaction instead of a transaction of their own, alike at every N.
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ado/ado.h"
#include "cases.h"
#include "checkdigit/check_digit.h"
#include "component/nfpa.h"
#include "database.h"
#include "demo.h"

namespace {

using nfpa::MethodDescription;
using nfpa::Variant;

// The first step of the demo's walk that calls each method, and what it answers there.
struct MethodStep {
  const char* method;
  std::size_t step;
};
constexpr MethodStep kSteps[] = {
    {"gConsulta_Endereco_Pessoa_Emb", 1},
    {"gConsulta_Lista_Emb_Dest_PA", 2},
    {"gConsulta_NF_PA", 3},
    {"gGrava_Item_NF_PA", 4},
    {"gGrava_Item_NF_Veic_PA", 7},
    {"gGrava_NF_PA", 10},
    {"gConsulta_NF_PA_EDI", 14},
    {"gGrava_NF_PA_EDI", 15},
    {"gExclui_NF_PA", 19},
    {"gExclui_NF_Todas_PA", 20},
};

const std::vector<std::int64_t> kHistories = {0, 10'000, 100'000, 1'000'000};

// A new connection to the database of `history` declarations: the one NFPA_BENCH_HISTORY
// names, or one built in memory at its first use and kept to the end of the process (never
// destroyed, since at exit the engine's registry of named databases, made after this map, would
// be gone before it).
std::shared_ptr<nfpa::Connection> connectTo(std::int64_t history) {
  if (const char* given = std::getenv("NFPA_BENCH_HISTORY")) {
    std::string source = given;
    const auto at = source.find("{history}");
    if (at == std::string::npos)
      throw std::runtime_error("NFPA_BENCH_HISTORY holds no {history}: " + source);
    source.replace(at, 9, std::to_string(history));
    nfpa::checkdigit::registerClass();  // as the built databases' connections have it
    auto connection = std::make_shared<nfpa::Connection>(source);
    connection->Open();
    return connection;
  }
  static std::mutex mutex;
  static auto* databases = new std::map<std::int64_t, std::unique_ptr<nfpa::bench::Database>>;
  const std::lock_guard lock(mutex);
  auto& kept = (*databases)[history];
  if (!kept)
    kept = std::make_unique<nfpa::bench::Database>("history_bench_" + std::to_string(history),
                                                   history);
  return kept->connect();
}

class MethodOnHistory final : public nfpa::bench::Case {
 public:
  MethodOnHistory(std::size_t step, std::int64_t history)
      : step_(step),
        connection_(connectTo(history)),
        conn_(std::static_pointer_cast<nfpa::Object>(connection_)) {
    // The path measured is the main one: a call that answers other than 0 measures a refusal.
    prepare();
    call();
    if (nfpa::toInt32(result_) != 0)
      throw std::runtime_error("history bench: " + std::string(method_->name) + " (step " +
                               std::to_string(step_) + ") answered " +
                               std::to_string(nfpa::toInt32(result_)) + ", not 0: " + message());
  }
  ~MethodOnHistory() override {
    if (open_) connection_->RollbackTrans();
  }

  bool prepares() const override { return true; }

  void prepare() override {
    if (open_) connection_->RollbackTrans();
    connection_->BeginTrans();
    open_ = true;
    nfpa::demo::walk(conn_,
                     [&](std::size_t step, const MethodDescription& m, std::vector<Variant>& args) {
                       if (step < step_) {
                         m.call(component_, pointers(args));
                         return true;
                       }
                       method_ = &m;
                       args_ = args;
                       pointers_ = pointers(args_);
                       return false;
                     });
  }

  void call() override {
    if (marked_) connection_->execute("SELECT 'nfpa_bench: call begins'");
    result_ = method_->call(component_, pointers_);
    if (marked_) connection_->execute("SELECT 'nfpa_bench: call ends'");
  }

 private:
  std::string message() const {
    const auto at = method_->indexOf("outvntMsg_Ret");
    return at && args_[*at].isText() ? args_[*at].str() : std::string();
  }

  static std::vector<Variant*> pointers(std::vector<Variant>& args) {
    std::vector<Variant*> out;
    for (Variant& a : args) out.push_back(&a);
    return out;
  }

  nfpa::bench::DecimalSeparatorScope comma_{','};  // the demo's
  std::size_t step_;
  std::shared_ptr<nfpa::Connection> connection_;
  Variant conn_;
  nfpa::NFPA component_;
  bool open_ = false;
  // NFPA_BENCH_MARK: each measured call between two statements of its own, which a server's log
  // shows, so that what the server did for the call alone can be read there.
  bool marked_ = std::getenv("NFPA_BENCH_MARK") != nullptr;
  const MethodDescription* method_ = nullptr;
  std::vector<Variant> args_;
  std::vector<Variant*> pointers_;
  Variant result_;
};

const bool registered = [] {
  for (const MethodStep& s : kSteps)
    nfpa::bench::add(std::string("History/") + s.method,
                     [step = s.step](std::int64_t history) {
                       return std::make_unique<MethodOnHistory>(step, history);
                     },
                     {.arguments = kHistories, .unit = benchmark::kMicrosecond});
  return true;
}();

}  // namespace
