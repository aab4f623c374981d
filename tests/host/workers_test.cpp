// The workers of the service and of the C interface's handles: a connection that cannot be
// opened is told at once, with its password masked, and the worker stays free for the next try;
// a connection whose server stops answering is abandoned within its bound and opened again for
// the next call.
#include "host/workers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/fixture.h"
#include "support/server.h"

namespace nfpa::host {
namespace {

// The driver's message quotes the connection string: without a password, the masked string
// is the string itself; empty, it is found everywhere. Each is told, and told again on the
// next try.
TEST(Workers, AConnectionThatCannotOpenIsToldAtOnce) {
  struct Case {
    const char* connection;
    const char* shown;   // what the message holds of it
    const char* hidden;  // what it never holds
  } cases[] = {
      {"garbage", "garbage", nullptr},
      {"", "", nullptr},
      {"Provider=Nosuch;Data Source=t.db", "Nosuch", nullptr},
      {"Provider=Nosuch;Data Source=t.db;PWD=s3cret", "Nosuch", "s3cret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connection);
    Workers workers(c.connection, 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        workers.take(std::chrono::milliseconds(100));
        ADD_FAILURE() << "opened";
      } catch (const Unreachable& e) {
        const std::string why = e.what();
        EXPECT_NE(why.find(c.shown), std::string::npos) << why;
        if (c.hidden) {
          EXPECT_EQ(why.find(c.hidden), std::string::npos) << why;
        }
      }
    }
  }
}

// A registration through a worker whose server stops answering (its process stopped, as a
// frozen machine looks): the call ends within the connection's Response Timeout, failing as a
// connection lost at its first command fails it (the text of the routine that sent it, the
// reason in the detail user 1 sees), and stores nothing. The worker's
// connection, abandoned, is opened again for the next call, which stores the declaration.
TEST(ServerWorkers, ACallWhoseServerStopsAnsweringEndsAndTheNextOneReopens) {
  test::Database db;
  ASSERT_TRUE(db.onServer());
  registerClasses();  // as the service does: the methods create the check-digit component
  const text::DecimalSeparatorScope comma(',');
  const std::string name = "nfpa_workers_" + std::to_string(getpid());
  int reopened = 0;
  Workers::Events events;
  events.reopened = [&] { ++reopened; };
  Workers workers(
      db.connectionString() + "Response Timeout=2000;pqopt={application_name=" + name + "};", 1,
      events);
  const MethodDescription& method = *findMethod("gGrava_NF_PA");
  // A call by user 1 through a worker: its output, whose params are the next call's input.
  const auto call = [&](nlohmann::ordered_json input) {
    nlohmann::ordered_json& params = input.contains("params") ? input["params"] : input;
    params["invntBase_dados"] = "SQLSERVER";
    params["invntUsuario_internet_id"] = 1;
    json::CallArguments args = json::hostedArguments(method, input.dump(), {"input", "in input"},
                                                     {"the worker", "the worker's database"});
    std::optional<Workers::Lease> lease = workers.take(std::chrono::seconds(5));
    if (!lease) throw std::runtime_error("no worker free");
    const Variant result = lease->call(method, args);
    return nlohmann::ordered_json::parse(json::hostedOutput(method, result, args));
  };
  std::ifstream example(std::string(NFPA_EXAMPLES) + "/declaration.json");
  const nlohmann::ordered_json confirmed = call(nlohmann::ordered_json::parse(example));
  // The question about NF-8002's values: nothing stored yet.
  ASSERT_EQ(confirmed["result"], 10) << confirmed.dump();
  ASSERT_NE(confirmed["params"]["outvntMsg_Ret"].get<std::string>().find("Nota Fiscal NF-8002 est"),
            std::string::npos)
      << confirmed.dump();

  const drivers::ResultSet server =
      db.query("SELECT pid, current_database() FROM pg_stat_activity WHERE application_name = '" +
               name + "'");
  ASSERT_EQ(server.rows.size(), 1u);
  const int pid = toInt32(server.rows[0][0]);
  if (!test::server::isLocalBackend(pid, toText(server.rows[0][1])))
    GTEST_SKIP() << "the test server does not run on this machine: its process cannot be stopped";
  const std::string before = db.contents();

  nlohmann::ordered_json failed;
  EXPECT_TRUE(test::server::returnsWhileStopped(pid, std::chrono::seconds(32),
                                                [&] { failed = call(confirmed); }));
  EXPECT_EQ(failed["result"], 10);
  const std::string sees = failed["params"]["outvntMsg_Ret"];
  EXPECT_TRUE(
      sees.starts_with("Problema na Consulta do Parametro. Contacte o Administrador do "
                       "Sistema. - k512NFPA.mConsulta_TAB_PARAMETRO_SISTEMA -("))
      << sees;
  EXPECT_NE(sees.find("No answer from the server within 2000 ms: the connection is abandoned "
                      "(Response Timeout=2000 ms)"),
            std::string::npos)
      << sees;
  EXPECT_EQ(db.contents(), before);
  EXPECT_EQ(reopened, 0);

  const nlohmann::ordered_json stored = call(confirmed);
  EXPECT_EQ(stored["result"], 0) << stored.dump();
  EXPECT_EQ(reopened, 1);
  EXPECT_EQ(test::countOf(db, "NOTA_FISCAL WHERE NUM_NOTA_FISCAL LIKE 'NF-800_'"), 3);
}

}  // namespace
}  // namespace nfpa::host
