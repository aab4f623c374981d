// A call inside a transaction its caller holds, a reading call while another connection
// writes, calls while another writer holds the write lock, and calls on several threads at
// once: the caller's work stays the caller's, a reading call sees one snapshot, a writing call
// takes the write lock with its first command, so that one that fails before it answers at
// once, and each call's unit and log rows are its own thread's.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "checkdigit/check_digit.h"
#include "db/log.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "support/declaration.h"
#include "support/fixture.h"
#include "support/method_call.h"

namespace nfpa {
namespace {

using test::Database;
using test::MethodCall;

using test::countOf;
using test::matrixOf;

// A registration of three invoices in container MSCU1234566 on demo booking 1.
MethodCall registration(Database& db) {
  MethodCall call("gGrava_NF_PA", db);
  for (auto& [name, value] : sample::declaration("MSCU1234566", sample::invoices(3, "NF-U")))
    call[name] = std::move(value);
  return call;
}

bool isLogInsert(std::string_view command) {
  return command.starts_with("INSERT INTO LOG_MSG");
}

// The test's database on a connection of its own that waits 100 ms at most for a lock.
std::string impatient(const Database& db) {
  return db.connectionString() + (db.onServer() ? ";Lock Timeout=100;" : ";Busy Timeout=100;");
}

Variant impatientConnection(const Database& db) {
  auto connection = std::make_shared<Connection>(impatient(db));
  connection->Open();
  return Variant(std::static_pointer_cast<Object>(connection));
}

// How the engine says that a lock was not granted in time.
std::string lockRefusal(const Database& db) {
  return db.onServer() ? "canceling statement due to lock timeout" : "database is locked";
}

// Another writer: a connection of the test's database inside a transaction of its own, which
// holds the write lock until it is released.
class OtherWriter {
 public:
  explicit OtherWriter(const Database& db) : connection_(db.connectionString()) {
    connection_.Open();
    connection_.BeginTrans();
  }
  ~OtherWriter() { release(); }
  OtherWriter(const OtherWriter&) = delete;
  OtherWriter& operator=(const OtherWriter&) = delete;

  void release() {
    if (std::exchange(holding_, false)) connection_.RollbackTrans();
  }

 private:
  Connection connection_;
  bool holding_ = true;
};

// Runs `call` on a connection that waits 100 ms at most for a lock, while another writer holds
// the write lock; the other releases it when the call's log writer sends its first row, so
// that the row can be written. Answers the result and the commands every session received
// during the call (only those that reached the engine's turn: a command whose unit could not
// open is not among them).
std::pair<Variant, std::vector<std::string>> runWhileAnotherWrites(Database& db, MethodCall& call) {
  call["invntConecta_db"] = impatientConnection(db);
  std::vector<std::string> received;
  OtherWriter other(db);
  drivers::TraceScope watching([&](std::string_view command) {
    received.emplace_back(command);
    if (isLogInsert(command)) other.release();
  });
  Variant result = call.run();
  return {std::move(result), std::move(received)};
}

class UnitOfWork : public testing::Test {
 protected:
  void SetUp() override { checkdigit::registerClass(); }
  test::DecimalSeparator comma_{','};  // the sample's decimals carry a comma
};

// A call that fails inside the caller's transaction takes back its own writes only: the
// caller's update is still there for the caller to commit.
TEST_F(UnitOfWork, AFailingCallInsideTheCallersTransactionLeavesTheCallersWork) {
  Database db;
  db.replaceBody("SP_512_ATU_STATUS_NF_PA", "SELECT * FROM NO_SUCH_TABLE;");  // the last step
  const long invoices = countOf(db, "NOTA_FISCAL");
  db.connection().BeginTrans();
  db.exec("UPDATE PESSOA SET NOME = 'NOME DO CHAMADOR' WHERE PESSOA_ID = 3");
  MethodCall call = registration(db);
  EXPECT_EQ(call.run(), Variant(std::int16_t{10}));
  EXPECT_EQ(countOf(db, "NOTA_FISCAL"), invoices);
  EXPECT_EQ(countOf(db, "PESSOA WHERE NOME = 'NOME DO CHAMADOR'"), 1);
  db.connection().CommitTrans();
  EXPECT_EQ(countOf(db, "PESSOA WHERE NOME = 'NOME DO CHAMADOR'"), 1);
  EXPECT_EQ(countOf(db, "NOTA_FISCAL"), invoices);
  EXPECT_EQ(db.logRows().rows.size(), 1u);  // the cause, written in the caller's transaction
}

// A call that succeeds inside the caller's transaction is the caller's to keep or drop.
TEST_F(UnitOfWork, ASuccessfulCallInsideTheCallersTransactionGoesWithIt) {
  Database db;
  const std::string before = db.contents();
  db.connection().BeginTrans();
  MethodCall call = registration(db);
  ASSERT_EQ(call.run(), Variant(std::int16_t{0})) << toText(call["outvntMsg_Ret"]);
  EXPECT_EQ(countOf(db, "NOTA_FISCAL WHERE NUM_NOTA_FISCAL LIKE 'NF-U%'"), 3);
  db.connection().RollbackTrans();
  EXPECT_EQ(db.contents(), before);

  // Committed by the caller, it stays.
  db.connection().BeginTrans();
  MethodCall again = registration(db);
  ASSERT_EQ(again.run(), Variant(std::int16_t{0})) << toText(again["outvntMsg_Ret"]);
  db.connection().CommitTrans();
  EXPECT_EQ(countOf(db, "NOTA_FISCAL WHERE NUM_NOTA_FISCAL LIKE 'NF-U%'"), 3);
}

// Failing registrations on several threads at once, each thread's on a database of its own
// whose LOG_MSG is gone: each call is its own thread's, taken back whole, and the log row of
// its cause, sent once its unit has ended, is kept by its own thread's collector, none by
// another's.
TEST_F(UnitOfWork, CallsOnSeveralThreadsAtOnceKeepTheirUnitsAndLogRowsApart) {
  constexpr int kThreads = 4, kCalls = 3;
  std::vector<std::unique_ptr<Database>> dbs;
  for (int t = 0; t < kThreads; ++t) {
    dbs.push_back(std::make_unique<Database>());
    dbs[t]->replaceBody("SP_512_ATU_STATUS_NF_PA",  // the last step
                        "SELECT * FROM NO_SUCH_TABLE_" + std::to_string(t) + ";");
    dbs[t]->exec("DROP TABLE LOG_MSG");
  }
  std::vector<std::string> before(kThreads), after(kThreads);
  std::vector<std::vector<Variant>> results(kThreads);
  std::vector<std::vector<std::string>> kept(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      Database& db = *dbs[t];
      before[t] = db.contents();
      LostLogRows lost;
      for (int i = 0; i < kCalls; ++i) results[t].push_back(registration(db).run());
      after[t] = db.contents();
      for (const LostLogRow& row : lost.rows()) kept[t].push_back(text::toUpper(row.text));
    });
  for (std::thread& t : threads) t.join();

  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(results[t], std::vector<Variant>(kCalls, Variant(std::int16_t{10})));
    EXPECT_EQ(after[t], before[t]);
    ASSERT_EQ(kept[t].size(), static_cast<std::size_t>(kCalls));
    for (const std::string& row : kept[t])
      for (int other = 0; other < kThreads; ++other)
        EXPECT_EQ(row.find("NO_SUCH_TABLE_" + std::to_string(other)) != std::string::npos,
                  other == t)
            << row;
  }
}

// Another connection changes an invoice while the read back runs, between its first and its
// later commands: the call answers the invoice as it was when the call began to read.
TEST_F(UnitOfWork, AReadingCallSeesOneSnapshot) {
  Database db;
  Connection other(db.connectionString());
  other.Open();
  int commands = 0;
  std::optional<drivers::TraceScope> tracing(std::in_place, [&](std::string_view) {
    if (++commands == 2)
      other.execute("UPDATE NOTA_FISCAL SET PESO_CARGA = 999 WHERE NOTA_FISCAL_ID = 1");
  });
  MethodCall read("gConsulta_NF_PA", db);
  read["INvntSolicit_Embarque_Container_ID"] = Variant(1);
  read["IOvntEmbarcador_id"] = Variant(1);
  read["IOvntEND_EMBARCADOR_ID"] = Variant(1);
  read["IOvntDestinatario_id"] = Variant(2);
  read["IOvntEND_DESTINATARIO_ID"] = Variant(2);
  const Variant result = read.run();
  tracing.reset();
  ASSERT_EQ(result, Variant(std::int16_t{0})) << toText(read["outvntMsg_Ret"]);
  ASSERT_GT(commands, 2);
  const SafeArray& m = read["OUTmtzNota_Fiscal"].array();
  EXPECT_EQ(m(0, 0), Variant(1));
  EXPECT_NE(toNumber(m(5, 0)), 999);
  EXPECT_EQ(
      toNumber(
          db.query("SELECT PESO_CARGA FROM NOTA_FISCAL WHERE NOTA_FISCAL_ID = 1").rows.at(0).at(0)),
      999);
}

// A connection string in place of a connection: the call opens one connection of its own for
// every command, so that one unit of work holds them all. A registration failing at its last
// step leaves nothing but its log row; one that succeeds stays.
TEST_F(UnitOfWork, AConnectionStringIsOneConnectionForTheWholeCall) {
  Database db;
  db.replaceBody("SP_512_ATU_STATUS_NF_PA", "SELECT * FROM NO_SUCH_TABLE;");  // the last step
  const std::string before = db.contents();
  MethodCall failing = registration(db);
  failing["invntConecta_db"] = Variant(db.connectionString());
  EXPECT_EQ(failing.run(), Variant(std::int16_t{10}));
  EXPECT_EQ(db.contents(), before);
  EXPECT_EQ(db.logRows().rows.size(), 1u);

  Database fresh;
  MethodCall succeeding = registration(fresh);
  succeeding["invntConecta_db"] = Variant(fresh.connectionString());
  ASSERT_EQ(succeeding.run(), Variant(std::int16_t{0})) << toText(succeeding["outvntMsg_Ret"]);
  EXPECT_EQ(countOf(fresh, "NOTA_FISCAL WHERE NUM_NOTA_FISCAL LIKE 'NF-U%'"), 3);
}

// A writing call that fails on a check that needs no database sends no command, so it waits for
// no lock: while another writer holds the write lock it answers at once with its own message.
// A failure that the method logs is logged once the lock is free.
TEST_F(UnitOfWork, ACallThatFailsBeforeItsFirstCommandWaitsForNoLock) {
  const auto column = [](std::vector<Variant> values) {
    SafeArray a({{0, static_cast<std::int32_t>(values.size()) - 1}});
    for (std::size_t i = 0; i < values.size(); ++i) a(static_cast<std::int32_t>(i)) = values[i];
    return Variant(std::move(a));
  };
  const std::string deletionFailure =
      "Problema na Exclusão da Nf de destinatário. Contacte o Administrador do Sistema.";
  struct Case {
    std::string method;
    std::vector<std::pair<std::string, Variant>> inputs;
    std::string message;
    std::string logged;  // how the log row starts; empty: the failure logs none
  };
  const std::vector<Case> cases = {
      {"gExclui_NF_PA",
       {{"INvntSolicit_Embarque_Container_ID", Variant(0)},
        {"INvntAgendamento_Frac_ID", Variant("")},
        {"INmtzNotas_Fiscais", Variant(matrixOf(15, {{1, "1", "1"}}, 0, {0, 1, 10}))}},
       "Código Solicitação ou do Agendamento Fracionado deverá estar preenchido.",
       ""},
      {"gGrava_NF_PA_EDI",
       {{"INvntSolicit_Embarque_Container_ID", Variant("")},
        {"INvntBooking_ID", Variant(1)},
        {"INarrFlag_Selecionado", column({"N", ""})},
        {"INarrNOTA_FISCAL_ID", column({1, 2})}},
       "Selecione uma nota fiscal para efetuar a gravação.",
       ""},
      {"gGrava_Item_NF_Veic_PA",
       {{"INvntNota_Fiscal_ID", Variant(3)}, {"mtzItem_NF_Veic", Variant("SCANIA")}},
       "Nenhum item de veiculo informado para a linha1",
       ""},
      // A text where the invoice matrix goes: the method's trap reports it and logs it.
      {"gExclui_NF_PA",
       {{"INvntSolicit_Embarque_Container_ID", Variant(1)}, {"INmtzNotas_Fiscais", Variant("1")}},
       deletionFailure,
       deletionFailure + " - k512NFPA.gExclui_NF_PA -Tipos incompatíveis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + ": " + c.message);
    Database db;
    const std::string before = db.contents();
    MethodCall call(c.method, db);
    for (const auto& [name, value] : c.inputs) call[name] = value;
    const auto [result, received] = runWhileAnotherWrites(db, call);
    EXPECT_EQ(result, Variant(std::int16_t{10}));
    EXPECT_EQ(toText(call["outvntMsg_Ret"]), c.message);
    for (const std::string& command : received) EXPECT_TRUE(isLogInsert(command)) << command;
    EXPECT_EQ(db.contents(), before);
    const drivers::ResultSet log = db.logRows();
    EXPECT_EQ(log.rows.size(), c.logged.empty() ? 0u : 1u);
    if (!c.logged.empty() && !log.rows.empty()) {
      const std::string logged = Database::loggedText(log.rows[0]);
      EXPECT_TRUE(logged.starts_with(c.logged)) << logged;
    }
  }
}

// A writing call takes the write lock with its first command, though that command only reads:
// while another writer holds it, the call fails at that command, which never runs, with the
// engine's refusal in the log, and stores nothing.
TEST_F(UnitOfWork, AWritingCallsFirstCommandWaitsForTheWriteLock) {
  Database db;
  const std::string before = db.contents();
  MethodCall call = registration(db);
  const auto [result, received] = runWhileAnotherWrites(db, call);
  EXPECT_EQ(result, Variant(std::int16_t{10}));
  // The first command reads a system parameter.
  const std::string parameterFailure =
      "Problema na Consulta do Parametro. Contacte o Administrador do Sistema.";
  EXPECT_EQ(toText(call["outvntMsg_Ret"]), parameterFailure);
  for (const std::string& command : received) EXPECT_TRUE(isLogInsert(command)) << command;
  EXPECT_EQ(db.contents(), before);
  const drivers::ResultSet log = db.logRows();
  ASSERT_EQ(log.rows.size(), 1u);
  const std::string logged = Database::loggedText(log.rows[0]);
  EXPECT_TRUE(
      logged.starts_with(parameterFailure + " - k512NFPA.mConsulta_TAB_PARAMETRO_SISTEMA -"))
      << logged;
  EXPECT_NE(logged.find(lockRefusal(db)), std::string::npos) << logged;
}

// From its first command on, a writing call holds the write lock to its end: another writer
// that asks for it meanwhile is refused, and the call goes through.
TEST_F(UnitOfWork, AWritingCallHoldsTheWriteLockFromItsFirstCommand) {
  Database db;
  Connection other(impatient(db));
  other.Open();
  std::vector<std::string> refusals;
  const auto tryToWrite = [&] {
    try {
      other.BeginTrans();
      other.RollbackTrans();
      refusals.emplace_back("(granted)");
    } catch (const Error& e) {
      refusals.emplace_back(e.what());
    }
  };
  long commands = 0;
  MethodCall call = registration(db);
  std::optional<drivers::TraceScope> watching(std::in_place, [&](std::string_view command) {
    if (!isLogInsert(command) && ++commands == 1) tryToWrite();
  });
  const Variant result = call.run();
  watching.reset();
  ASSERT_EQ(result, Variant(std::int16_t{0})) << toText(call["outvntMsg_Ret"]);
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_NE(refusals[0].find(lockRefusal(db)), std::string::npos) << refusals[0];
  // Once the call has ended, the lock is free.
  tryToWrite();
  EXPECT_EQ(refusals.back(), "(granted)");
}

}  // namespace
}  // namespace nfpa
