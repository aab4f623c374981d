// The component on a database server, against the same function calls sent through ODBC
// directly, in the same run: the reading call (the shipper/recipient list of the demo request)
// and a whole registration of 10 invoices. The ratio of the two is the cost of the component's
// layers around the server's work.
//
// NFPA_BENCH_SERVER gives the connection string (Provider=ODBC;...) of a server database that
// holds the reference database with its demo data (nfpa init --connection ... --demo); without
// it these benchmarks are not registered. Each registration runs inside a transaction that is
// rolled back (untimed), on both sides, so that every iteration does the same work.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ado/ado.h"
#include "cases.h"
#include "checkdigit/check_digit.h"
#include "component/nfpa.h"
#include "drivers/driver.h"
#include "support/declaration.h"

namespace {

using nfpa::Variant;

const char* server() {
  return std::getenv("NFPA_BENCH_SERVER");
}

// A plain ODBC connection: what a program that calls the server's functions itself holds.
class Odbc {
 public:
  Odbc() {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    std::string target = nfpa::drivers::connectionStringWithout(server(), {"Provider"});
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(target.data()),
                                        static_cast<SQLSMALLINT>(target.size()), nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT)))
      throw std::runtime_error("cannot connect to the server");
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
  }
  ~Odbc() {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  // Runs a command and reads every value of its answer as text; the number of rows.
  int run(const std::string& sql) {
    SQLRETURN rc = SQLExecDirect(stmt_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.data())),
                                 static_cast<SQLINTEGER>(sql.size()));
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) throw std::runtime_error("failed: " + sql);
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt_, &columns);
    int rows = 0;
    char buffer[4096];
    SQLLEN indicator = 0;
    while (columns > 0 && SQL_SUCCEEDED(SQLFetch(stmt_))) {
      for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c)
        SQLGetData(stmt_, c, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
      benchmark::DoNotOptimize(buffer);
      ++rows;
    }
    SQLFreeStmt(stmt_, SQL_CLOSE);
    return rows;
  }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

std::shared_ptr<nfpa::Connection> componentConnection() {
  auto connection = std::make_shared<nfpa::Connection>(server());
  connection->Open();
  return connection;
}

// What the server receives for the commands a call sends, captured from the component itself:
// each command as it stands, or the text the engine sent in its stead (a procedure call as the
// call of its function).
class SentCommands final : public nfpa::drivers::TraceObserver {
 public:
  void received(std::string_view command) override { commands.emplace_back(command); }
  void sent(std::string_view text) override { commands.back() = text; }
  std::vector<std::string> commands;
};

template <class Call>
std::vector<std::string> captured(Call call) {
  SentCommands observer;
  {
    const nfpa::drivers::TraceScope tracing(observer);
    call();
  }
  return std::move(observer.commands);
}

Variant pairList(nfpa::NFPA& component, Variant& conn) {
  Variant user(7), dialect("SQLSERVER"), request(1), scheduling, pairs, msg;
  if (component.gConsulta_Lista_Emb_Dest_PA(user, dialect, conn, request, scheduling, pairs, msg)
          .int16() != 0)
    throw std::runtime_error("component call failed");
  return pairs;
}

void ServerComponentPairList(benchmark::State& state) {
  auto connection = componentConnection();
  Variant conn(std::static_pointer_cast<nfpa::Object>(connection));
  nfpa::NFPA component;
  for (auto _ : state) benchmark::DoNotOptimize(pairList(component, conn));
}

void ServerDirectPairList(benchmark::State& state) {
  auto connection = componentConnection();
  Variant conn(std::static_pointer_cast<nfpa::Object>(connection));
  nfpa::NFPA component;
  const std::vector<std::string> commands = captured([&] { pairList(component, conn); });
  Odbc odbc;
  for (auto _ : state)
    for (const std::string& c : commands) benchmark::DoNotOptimize(odbc.run(c));
  state.counters["commands"] = static_cast<double>(commands.size());
}

void registerOnce(nfpa::NFPA& component, std::vector<Variant>& args) {
  if (!(component.invoke("gGrava_NF_PA", args) == Variant(std::int16_t{0})))
    throw std::runtime_error("registration refused: " + nfpa::toText(args.back()));
}

void ServerComponentRegistration10(benchmark::State& state) {
  const nfpa::bench::DecimalSeparatorScope separator(',');  // the sample's decimals carry a comma
  auto connection = componentConnection();
  const Variant conn(std::static_pointer_cast<nfpa::Object>(connection));
  nfpa::NFPA component;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Variant> args =
        nfpa::sample::registrationArguments(conn, 10, nfpa::sample::containerNumber(525252));
    connection->execute("BEGIN");
    state.ResumeTiming();
    registerOnce(component, args);
    state.PauseTiming();
    connection->execute("ROLLBACK");
    state.ResumeTiming();
  }
}

void ServerDirectRegistration10(benchmark::State& state) {
  const nfpa::bench::DecimalSeparatorScope separator(',');  // the sample's decimals carry a comma
  auto connection = componentConnection();
  const Variant conn(std::static_pointer_cast<nfpa::Object>(connection));
  nfpa::NFPA component;
  std::vector<Variant> args =
      nfpa::sample::registrationArguments(conn, 10, nfpa::sample::containerNumber(525252));
  connection->execute("BEGIN");
  const std::vector<std::string> commands = captured([&] { registerOnce(component, args); });
  connection->execute("ROLLBACK");
  Odbc odbc;
  for (auto _ : state) {
    state.PauseTiming();
    odbc.run("BEGIN");
    state.ResumeTiming();
    for (const std::string& c : commands) benchmark::DoNotOptimize(odbc.run(c));
    state.PauseTiming();
    odbc.run("ROLLBACK");
    state.ResumeTiming();
  }
  state.counters["commands"] = static_cast<double>(commands.size());
}

// Registered only when a server is named; each side warms up as the embedded benchmarks do.
const int registered = [] {
  if (!server()) return 0;
  nfpa::checkdigit::registerClass();
  for (auto [name, f] : {std::pair{"ServerComponentPairList", &ServerComponentPairList},
                         std::pair{"ServerDirectPairList", &ServerDirectPairList},
                         std::pair{"ServerComponentRegistration10", &ServerComponentRegistration10},
                         std::pair{"ServerDirectRegistration10", &ServerDirectRegistration10}})
    benchmark::RegisterBenchmark(name, f)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(1)
        ->MinWarmUpTime(0.5);
  return 1;
}();

}  // namespace
