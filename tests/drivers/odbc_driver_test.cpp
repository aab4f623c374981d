// The server engine (Provider=ODBC) on the test server: the kinds of the values it answers,
// commands without a result set, procedure calls turned into function calls (and the trace of
// what the server received), typed parameters, the server's messages, and passwords kept out of
// what it shows. These tests need a server (support/server.h); the suite's name starts with
// "Server" so that a run without one leaves it out.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ado/ado.h"
#include "drivers/driver.h"
#include "drivers/odbc/odbc_driver.h"
#include "drivers/procedure_call.h"
#include "platform/errors.h"
#include "support/fixture.h"
#include "support/method_call.h"
#include "support/server.h"
#include "validation/proposal.h"

namespace nfpa::test {
namespace {

std::string databaseError(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

class ServerOdbc : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server::configured()) << "NFPA_TEST_SERVER names no server";
    db_ = std::make_unique<Database>(Database::Empty);
    ASSERT_TRUE(db_->onServer());
    session_ = drivers::connect(db_->connectionString());
    session_->observe(&recorder_);
  }
  drivers::ResultSet query(const std::string& sql) {
    drivers::Answer a = session_->execute(sql);
    EXPECT_TRUE(a.has_value()) << sql;
    return a ? *a : drivers::ResultSet{};
  }

  std::unique_ptr<Database> db_;
  TraceRecorder recorder_;
  std::unique_ptr<drivers::Session> session_;
};

TEST_F(ServerOdbc, ValuesComeInTheKindOfTheirColumn) {
  const drivers::ResultSet a = query(
      "SELECT 7 AS whole, 12345678901 AS big, CAST(2.75 AS NUMERIC(9, 2)) AS amount, "
      "CAST(0.5 AS DOUBLE PRECISION) AS ratio, CAST('Conceição' AS TEXT) AS name, "
      "CAST('ab' AS VARCHAR(10)) AS code, CAST(NULL AS INTEGER) AS nothing, "
      "CAST('2026-02-28 13:45:07' AS TIMESTAMP) AS moment, CAST('2026-03-01' AS DATE) AS day, "
      "CAST(-3 AS SMALLINT) AS small, repeat('x', 20000) AS long_text");
  ASSERT_EQ(a.rows.size(), 1u);
  EXPECT_EQ(
      upperNames(a.columns),
      upperNames((std::vector<std::string>{"whole", "big", "amount", "ratio", "name", "code",
                                           "nothing", "moment", "day", "small", "long_text"})));
  const std::vector<Variant>& r = a.rows[0];
  EXPECT_EQ(r[0], Variant(7));
  EXPECT_EQ(r[0].type(), VarType::Int32);
  EXPECT_EQ(r[1].type(), VarType::Double);
  EXPECT_EQ(r[1].dbl(), 12345678901.0);
  EXPECT_EQ(r[2].type(), VarType::Double);
  EXPECT_EQ(r[2].dbl(), 2.75);
  EXPECT_EQ(r[3].dbl(), 0.5);
  EXPECT_EQ(r[4], Variant("Conceição"));
  EXPECT_EQ(r[5], Variant("ab"));
  EXPECT_EQ(r[6].type(), VarType::Null);
  EXPECT_EQ(r[7], Variant(DateTime{2026, 2, 28, 13, 45, 7}));
  EXPECT_EQ(r[8], Variant(DateTime{2026, 3, 1, 0, 0, 0}));
  EXPECT_EQ(r[9], Variant(-3));
  EXPECT_EQ(r[10].str(), std::string(20000, 'x'));
}

TEST_F(ServerOdbc, RowsInOrderAndCommandsWithoutAnswer) {
  EXPECT_FALSE(session_->execute("CREATE TABLE T_ODBC (ID INTEGER, NOME VARCHAR(20))"));
  EXPECT_FALSE(session_->execute("INSERT INTO T_ODBC VALUES (1, 'um'), (2, NULL), (3, 'três')"));
  EXPECT_FALSE(session_->execute("UPDATE T_ODBC SET NOME = 'x' WHERE ID = 99"));  // no row
  const drivers::ResultSet a = query("SELECT ID, NOME FROM T_ODBC ORDER BY ID");
  ASSERT_EQ(a.rows.size(), 3u);
  EXPECT_EQ(a.rows[2][1], Variant("três"));
  EXPECT_EQ(a.rows[1][1].type(), VarType::Null);
  EXPECT_TRUE(query("SELECT ID FROM T_ODBC WHERE ID < 0").rows.empty());
}

TEST_F(ServerOdbc, ProcedureCallsBecomeFunctionCalls) {
  session_->execute(
      "CREATE FUNCTION SP_ECO(pNumero NUMERIC, pTexto TEXT, pNada INTEGER) "
      "RETURNS TABLE (numero NUMERIC, texto TEXT, nada_nulo BOOLEAN) LANGUAGE sql AS "
      "$$ SELECT pNumero * 2, '[' || pTexto || ']', pNada IS NULL $$");
  session_->execute(
      "CREATE FUNCTION SP_NADA(pId INTEGER) RETURNS void LANGUAGE sql AS $$ SELECT 1 $$");
  recorder_.clear();

  const std::string call = "EXEC SP_ECO 2.25, 'd''Ávila \\ ; -- /*', null";
  const drivers::ResultSet a = query(call);
  ASSERT_EQ(a.rows.size(), 1u);
  EXPECT_EQ(a.rows[0][0], Variant(4.5));
  EXPECT_EQ(a.rows[0][1], Variant("[d'Ávila \\ ; -- /*]"));
  EXPECT_EQ(a.rows[0][2], Variant("1"));
  EXPECT_FALSE(session_->execute("EXECUTE SP_NADA 5"));  // a void function answers none
  // The trace keeps the text as the caller sent it.
  EXPECT_EQ(recorder_.trace(), (std::vector<std::string>{call, "EXECUTE SP_NADA 5"}));

  // Nothing but literals reaches the server: anything else is refused before it is sent.
  for (const char* bad : {"EXEC SP_ECO 1, 'a', null; DROP TABLE X", "EXEC SP_ECO 1 + 1, 'a', null",
                          "EXEC SP_ECO (SELECT 1), 'a', null"}) {
    recorder_.clear();
    EXPECT_NE(databaseError([&] { session_->execute(bad); }), "(no error)") << bad;
  }
}

TEST_F(ServerOdbc, TypedParametersInTheirOrder) {
  session_->execute(
      "CREATE FUNCTION SP_VOLUME(booking_id INTEGER, peso NUMERIC, tipo TEXT) "
      "RETURNS TABLE (RESULTADO TEXT) LANGUAGE sql AS "
      "$$ SELECT booking_id || '/' || peso || '/' || COALESCE(tipo, 'nulo') $$");
  recorder_.clear();
  const drivers::Answer a =
      session_->callProcedure("SP_VOLUME", {{"@booking_id", adInteger, Variant(31)},
                                            {"peso", adDouble, Variant(1.5)},
                                            {"tipo", adVarChar, Variant::null()}});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->rows.at(0).at(0), Variant("31/1.5/nulo"));
  EXPECT_EQ(recorder_.trace(),
            (std::vector<std::string>{"{call SP_VOLUME(@booking_id=31, peso=1.5, tipo=null)}"}));
  EXPECT_NE(databaseError([&] { session_->callProcedure("SP_VOLUME; DROP TABLE X", {}); }),
            "(no error)");
  const std::string quote = "31'); DROP TABLE X; --";
  EXPECT_NE(databaseError([&] {
              session_->callProcedure("SP_VOLUME", {{"booking_id", adVarChar, Variant(quote)},
                                                    {"peso", adDouble, Variant(1)},
                                                    {"tipo", adVarChar, Variant("t")}});
            }).find("invalid input syntax for type integer"),
            std::string::npos);
}

// Each command as it was received and, on the line after, the text the server received in its
// stead: what the tool's --trace prints.
class TraceLines final : public drivers::TraceObserver {
 public:
  void received(std::string_view command) override { lines.emplace_back(command); }
  void sent(std::string_view text) override { lines.push_back("sent: " + std::string(text)); }
  std::vector<std::string> lines;
};

TEST_F(ServerOdbc, TheTraceShowsWhatTheServerReceived) {
  session_->execute(
      "CREATE FUNCTION SP_DOBRO(pNumero NUMERIC, pTexto TEXT) RETURNS TABLE (dobro NUMERIC) "
      "LANGUAGE sql AS $$ SELECT pNumero * 2 $$");
  recorder_.clear();
  auto asTheyStand = drivers::connect(db_->connectionString() + "Procedure Calls=EXEC;");
  TraceLines everywhere;
  {
    drivers::TraceScope tracing(everywhere);
    EXPECT_EQ(query("EXEC SP_DOBRO 2.5, 'it''s'").rows.at(0).at(0), Variant(5));
    EXPECT_EQ(query("SELECT 1 AS um").rows.at(0).at(0), Variant(1));
    EXPECT_TRUE(session_->callProcedure(
        "SP_DOBRO", {{"pNumero", adInteger, Variant(4)}, {"pTexto", adVarChar, Variant::null()}}));
    // A call refused before it is sent shows as received only.
    EXPECT_NE(databaseError([&] { session_->execute("EXEC SP_DOBRO 1 + 1, 'x'"); }), "(no error)");
    // Where calls go to the server as they stand, the trace shows them once.
    EXPECT_NE(databaseError([&] { asTheyStand->execute("EXEC SP_DOBRO 1, 'x'"); }), "(no error)");
  }
  EXPECT_EQ(everywhere.lines,
            (std::vector<std::string>{"EXEC SP_DOBRO 2.5, 'it''s'",
                                      "sent: SELECT * FROM SP_DOBRO('2.5', 'it''s')",
                                      "SELECT 1 AS um", "{call SP_DOBRO(pNumero=4, pTexto=null)}",
                                      "sent: SELECT * FROM SP_DOBRO('4', NULL)",
                                      "EXEC SP_DOBRO 1 + 1, 'x'", "EXEC SP_DOBRO 1, 'x'"}));
  // The session's own observer is told the same of its commands.
  EXPECT_EQ(recorder_.trace(),
            (std::vector<std::string>{"EXEC SP_DOBRO 2.5, 'it''s'", "SELECT 1 AS um",
                                      "{call SP_DOBRO(pNumero=4, pTexto=null)}",
                                      "EXEC SP_DOBRO 1 + 1, 'x'"}));
  EXPECT_EQ(recorder_.sent(), (std::vector<std::string>{"SELECT * FROM SP_DOBRO('2.5', 'it''s')",
                                                        "SELECT * FROM SP_DOBRO('4', NULL)"}));
}

TEST_F(ServerOdbc, ErrorsCarryTheServersMessage) {
  const std::string missing = databaseError([&] { session_->execute("SELECT * FROM NAO_EXISTE"); });
  EXPECT_NE(missing.find("nao_existe"), std::string::npos) << missing;
  EXPECT_EQ(missing.find('\n'), std::string::npos) << missing;
  const std::string noFunction = databaseError([&] { session_->execute("EXEC SP_NAO_HA 1"); });
  EXPECT_NE(noFunction.find("sp_nao_ha"), std::string::npos) << noFunction;
  EXPECT_NE(databaseError([&] { session_->execute(std::string("SELECT '\0'", 11)); }),
            "(no error)");
  // The session goes on after an error.
  EXPECT_EQ(query("SELECT 1 AS um").rows.at(0).at(0), Variant(1));
}

TEST_F(ServerOdbc, TheFormOfProcedureCallsCanBeSet) {
  auto exec = drivers::connect(db_->connectionString() + "Procedure Calls=EXEC;");
  // A server that ran EXEC itself would get the text unchanged; PostgreSQL refuses it.
  const std::string message = databaseError([&] { exec->execute("EXEC SP_X 1"); });
  EXPECT_NE(message.find("syntax error"), std::string::npos) << message;
  EXPECT_NE(databaseError([&] {
              drivers::connect(db_->connectionString() + "Procedure Calls=MAYBE;");
            }).find("EXEC or FUNCTION"),
            std::string::npos);
  EXPECT_EQ(exec->dbmsName(), "PostgreSQL");
}

TEST(ServerConnection, PasswordsStayOutOfMessages) {
  ASSERT_TRUE(server::configured());
  // A database that is not there, with a password that is given twice (the last one counts).
  const std::string wrong =
      server::withDatabase(*server::configured(), "nfpa_no_such_db") + "PWD={s3cr;et}};";
  const std::string message = databaseError([&] { drivers::connect(wrong); });
  EXPECT_NE(message.find("nfpa_no_such_db"), std::string::npos) << message;
  EXPECT_EQ(message.find("s3cr"), std::string::npos) << message;
  EXPECT_NE(message.find("PWD=***"), std::string::npos) << message;
}

// The component opens connections of its own from the caller's connection string (the volume
// check of a proposal does): when that fails, the message the user sees and the log row show
// the connection string without its password.
TEST(ServerConnection, PasswordsStayOutOfTheComponentsMessagesAndLog) {
  Database db;
  ASSERT_TRUE(db.onServer());
  const std::string secret = "n40-mostrar";
  db.connection().ConnectionString =
      server::withDatabase(db.connectionString(), "nfpa_no_such_db") + "PWD=" + secret + ";";
  RoutineCall call(db, Variant("1"));  // user 1 sees the technical detail
  Variant flag;
  std::vector<std::string> sent;  // every command of every session, as the tool's --trace shows
  {
    drivers::TraceScope tracing([&](std::string_view c) { sent.emplace_back(c); });
    EXPECT_FALSE(
        mNFPA::mConsiste_Volume_Tipo_Proposta(call.ctx, Variant(1), Variant(), flag, call.msg));
  }
  EXPECT_FALSE(sent.empty());
  for (const std::string& c : sent) EXPECT_EQ(c.find(secret), std::string::npos) << c;
  const std::string msg = toText(call.msg);
  EXPECT_NE(msg.find("nfpa_no_such_db"), std::string::npos) << msg;
  EXPECT_NE(msg.find("PWD=***"), std::string::npos) << msg;
  EXPECT_EQ(msg.find(secret), std::string::npos) << msg;
  const drivers::ResultSet log = db.logRows();
  ASSERT_FALSE(log.rows.empty());
  for (const auto& row : log.rows)
    for (const Variant& v : row) EXPECT_EQ(debugString(v).find(secret), std::string::npos);
}

// The session's waits: the defaults, and each key set in any case, with blanks around.
TEST_F(ServerOdbc, WaitsAreBoundedByDefaultAndSetByTheirKeys) {
  struct Case {
    const char* keys;
    const char* statement;
    const char* lock;
  } cases[] = {
      {"", "1min", "30s"},
      {" statement timeout = 1500 ;LOCK TIMEOUT=200;", "1500ms", "200ms"},
      {"Statement Timeout=0;Lock Timeout=0;Connect Timeout=0;", "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto session = drivers::connect(db_->connectionString() + c.keys);
    EXPECT_EQ(session->execute("SHOW statement_timeout")->rows.at(0).at(0), Variant(c.statement));
    EXPECT_EQ(session->execute("SHOW lock_timeout")->rows.at(0).at(0), Variant(c.lock));
  }
}

TEST_F(ServerOdbc, AStatementLongerThanItsTimeoutFailsClearly) {
  auto session = drivers::connect(db_->connectionString() + "Statement Timeout=200;");
  const std::string message = databaseError([&] { session->execute("SELECT pg_sleep(30)"); });
  EXPECT_NE(message.find("canceling statement due to statement timeout"), std::string::npos)
      << message;
  EXPECT_NE(message.find("(Statement Timeout=200 ms)"), std::string::npos) << message;
  // The session goes on.
  EXPECT_EQ(session->execute("SELECT 1 AS one")->rows.at(0).at(0), Variant(1));
}

// A writing call waits for the write lock (the advisory lock every writing procedure of the
// reference database takes) at its first command, no longer than its Lock Timeout: the call
// fails at that command, with its routine's message, the server's reason and the command in the
// detail, and leaves nothing behind. Once the lock is free, the same call goes through.
TEST(ServerConnection, ALockWaitLongerThanTheLockTimeoutFailsTheCallAndLeavesNothing) {
  Database db;
  ASSERT_TRUE(db.onServer());
  const std::string before = db.contents();
  auto holder = drivers::connect(db.connectionString());
  holder->execute("SELECT pg_advisory_lock(571512)");

  auto connection = std::make_shared<Connection>(db.connectionString() + "Lock Timeout=200;");
  connection->Open();
  const auto deleteDocumentTwo = [&](Variant user) {
    MethodCall call("gExclui_NF_PA", db, std::move(user));
    call["invntConecta_db"] = Variant(std::static_pointer_cast<Object>(connection));
    call["INvntSolicit_Embarque_Container_ID"] = Variant(1);
    SafeArray m({{0, 14}, {0, 0}});
    m(10, 0) = Variant(2);
    call["INmtzNotas_Fiscais"] = Variant(std::move(m));
    const Variant result = call.run();
    return std::make_pair(result, toText(call["outvntMsg_Ret"]));
  };
  const std::string text =
      "Problema na Exclusão da Nf de destinatário. Contacte o Administrador do Sistema.";
  const auto [seven, sevenSees] = deleteDocumentTwo(Variant(7));
  EXPECT_EQ(seven, Variant(std::int16_t{10}));
  EXPECT_EQ(sevenSees, text);
  const auto [one, oneSees] = deleteDocumentTwo(Variant(1));
  EXPECT_EQ(one, Variant(std::int16_t{10}));
  EXPECT_TRUE(oneSees.starts_with(text + " - k512NFPA.mExclui_NF_DEST_PA -(")) << oneSees;
  EXPECT_NE(oneSees.find("EXEC SP_512_EXC_NF_DEST_PA "), std::string::npos) << oneSees;
  EXPECT_NE(oneSees.find("canceling statement due to lock timeout"), std::string::npos) << oneSees;
  EXPECT_NE(oneSees.find("(Lock Timeout=200 ms)"), std::string::npos) << oneSees;
  EXPECT_EQ(db.contents(), before);
  EXPECT_EQ(db.logRows().rows.size(), 2u);

  holder->execute("SELECT pg_advisory_unlock(571512)");
  const auto [freed, freedSees] = deleteDocumentTwo(Variant(7));
  EXPECT_EQ(freed, Variant(std::int16_t{0})) << freedSees;
  EXPECT_NE(db.contents(), before);
}

// Writers with keys (a registration's, workflow/write_keys.h) share the database's lock and lock
// their keys: one whose keys all differ from a running writer's goes on at once, while one that
// shares a key, a writer without keys and a procedure called outside the component (which takes
// the lock whole) wait for it, here until their Lock Timeout. A procedure called inside a keyed
// transaction leaves the lock alone. On a database whose procedures do not know the keys, every
// writer takes the lock whole.
TEST(ServerConnection, KeyedWritersOfOtherKeysGoOnWhileEveryOtherWriterWaits) {
  Database db;
  ASSERT_TRUE(db.onServer());
  const std::string cs = db.connectionString() + "Lock Timeout=200;";
  const drivers::WriteKeys whole;
  // Whether `second` waits (and times out) while `first` holds its transaction.
  const auto waits = [&](const drivers::WriteKeys& first, const drivers::WriteKeys& second,
                         const char* command = "SELECT 1") {
    auto a = drivers::connect(cs);
    auto b = drivers::connect(cs);
    a->begin(drivers::Access::Write, first);
    a->execute("SELECT 1");
    const std::string error = databaseError([&] {
      b->begin(drivers::Access::Write, second);
      b->execute(command);
    });
    if (b->inTransaction()) b->rollback();
    a->rollback();
    if (error == "(no error)") return false;
    EXPECT_NE(error.find("canceling statement due to lock timeout"), std::string::npos) << error;
    return true;
  };
  const char* body = "EXEC SP_512_GRA_CONTAINER4 1, 'MSKU1234565', 2200, 7";
  struct Case {
    const char* what;
    drivers::WriteKeys first, second;
    const char* command;
    bool waits;
  };
  const Case cases[] = {
      {"other keys", {1, 2}, {3}, "SELECT 1", false},
      {"a key shared", {1, 2}, {2, 5}, "SELECT 1", true},
      {"a writer without keys", {1}, whole, "SELECT 1", true},
      {"behind a writer without keys", whole, {3}, "SELECT 1", true},
      {"a procedure inside a keyed transaction", {1}, {3}, body, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(waits(c.first, c.second, c.command), c.waits);
  }
  // A procedure called on its own, outside any transaction of the component's.
  {
    auto a = drivers::connect(cs);
    auto b = drivers::connect(cs);
    a->begin(drivers::Access::Write, {1});
    a->execute("SELECT 1");
    EXPECT_NE(databaseError([&] { b->execute(body); }).find("lock timeout"), std::string::npos);
    a->rollback();
  }
  // A function that takes the lock without looking at the keys: the procedures are not all of
  // this version, and keyed writers of sessions opened from then on take the lock whole.
  drivers::connect(cs)->execute(
      "CREATE FUNCTION nfpa_test_older_writer() RETURNS void LANGUAGE plpgsql AS "
      "'BEGIN PERFORM pg_advisory_xact_lock(571512); END'");
  EXPECT_TRUE(waits({1}, {3}));
}

// A server that stops answering (its process stopped: a frozen machine, or a network that loses
// everything, looks the same to its clients) keeps none of its own timeouts, its kernel still
// acknowledges what it is sent, and a cancel request is not acted on. A command ends all the
// same within Response Timeout, which the client keeps: by default Statement Timeout and a
// margin; over TCP and over a Unix-domain socket. The connection is then abandoned: a later
// command fails at once with the same message, and the server, running again, finds the
// connection gone and ends its process.
TEST_F(ServerOdbc, ACommandTheServerDoesNotAnswerEndsWithinTheResponseTimeout) {
  const std::string database = toText(query("SELECT current_database()").rows[0][0]);
  std::string socketFolder = toText(query("SHOW unix_socket_directories").rows[0][0]);
  socketFolder = socketFolder.substr(0, socketFolder.find(','));
  const std::string port = toText(query("SHOW port").rows[0][0]);
  const std::string unixDomain =
      drivers::connectionStringWithout(db_->connectionString(), {"Server"}) +
      "Server=" + socketFolder + ";";
  struct Case {
    std::string connection;
    long bound;
  } cases[] = {
      {db_->connectionString() + "Statement Timeout=1000;", 11000},
      {db_->connectionString() + "Response Timeout=1500;Statement Timeout=60000;", 1500},
      {unixDomain + "Response Timeout=1500;", 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(drivers::redactedConnectionString(c.connection));
    if (c.connection.starts_with(unixDomain) &&
        !std::filesystem::exists(socketFolder + "/.s.PGSQL." + port))
      continue;  // the server's socket file is not on this machine
    auto session = drivers::connect(c.connection);
    const int pid = toInt32(session->execute("SELECT pg_backend_pid()")->rows.at(0).at(0));
    if (!server::isLocalBackend(pid, database))
      GTEST_SKIP() << "the test server does not run on this machine: its process cannot be stopped";
    std::string message;
    const auto start = std::chrono::steady_clock::now();
    const bool returned = server::returnsWhileStopped(
        pid, std::chrono::milliseconds(c.bound + 30000),
        [&] { message = databaseError([&] { session->execute("SELECT 1"); }); });
    EXPECT_TRUE(returned) << "no answer after "
                          << std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count()
                          << " ms";
    const std::string expected = fmt::format(
        "No answer from the server within {0} ms: the connection is abandoned "
        "(Response Timeout={0} ms)",
        c.bound);
    EXPECT_EQ(message, expected);
    EXPECT_EQ(databaseError([&] { session->execute("SELECT 1"); }), expected);
    // The server's process ends: nothing of the connection is left there.
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
      gone = toInt32(query(fmt::format("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = {}", pid))
                         .rows.at(0)
                         .at(0)) == 0;
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(gone) << "the server process " << pid << " is still there";
  }
}

// Over TCP the system is given the same bound, so that a peer that no longer acknowledges
// anything drops the connection even between commands: TCP_USER_TIMEOUT, and keepalive probes
// from a quarter of the bound without traffic, three of them.
TEST_F(ServerOdbc, ATcpConnectionsSocketCarriesTheResponseTimeout) {
  auto session = drivers::connect(db_->connectionString() + "Response Timeout=8000;");
  const int port = toInt32(session->execute("SELECT inet_client_port()")->rows.at(0).at(0));
  int fd = -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int candidate = std::stoi(entry.path().filename().string());
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (getsockname(candidate, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
        (local.ss_family == AF_INET || local.ss_family == AF_INET6) &&
        ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port) == port)
      fd = candidate;
  }
  ASSERT_GE(fd, 0) << "no socket of this process has the port " << port;
  const auto option = [&](int level, int name) {
    int value = -1;
    socklen_t length = sizeof value;
    EXPECT_EQ(getsockopt(fd, level, name, &value, &length), 0);
    return value;
  };
  EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), 8000);
  EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 2);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 2);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3);
}

// The engine's own keys never reach the driver manager, whatever their case and blanks; every
// other pair goes as it stands, braced and quoted values whole.
TEST(ConnectionString, TheEnginesKeysStayOutOfWhatTheDriverManagerGets) {
  EXPECT_EQ(drivers::odbc::driverConnectionString(
                "Provider=ODBC;Driver={PostgreSQL ANSI};Server=db1;Connect Timeout=5;UID=nfpa;"
                " statement timeout = 100 ;PWD={a;b};LOCK TIMEOUT=7;Procedure Calls=EXEC;"
                "RESPONSE timeout=9;"
                "pqopt={application_name=x};Password=\"c;Lock Timeout=1\""),
            "Driver={PostgreSQL ANSI};Server=db1;UID=nfpa;PWD={a;b};pqopt={application_name=x};"
            "Password=\"c;Lock Timeout=1\";Protocol=7.4-0;");
}

// psqlODBC is asked for no savepoint around every statement (a unit of work takes a failed call
// back whole), unless the caller says Protocol; another driver, or a DSN, gets nothing added.
TEST(ConnectionString, PsqlOdbcWrapsNoStatementInASavepointUnlessTheCallerSaysSo) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Provider=ODBC;Driver={PostgreSQL Unicode};Server=db1",
       "Driver={PostgreSQL Unicode};Server=db1;Protocol=7.4-0;"},
      {"Provider=ODBC;DRIVER=/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so;Server=db1",
       "DRIVER=/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so;Server=db1;Protocol=7.4-0;"},
      {"Provider=ODBC;Driver={PostgreSQL ANSI};protocol=7.4-2;Server=db1",
       "Driver={PostgreSQL ANSI};protocol=7.4-2;Server=db1;"},
      {"Provider=ODBC;Driver={ODBC Driver 18 for SQL Server};Server=db1",
       "Driver={ODBC Driver 18 for SQL Server};Server=db1;"},
      {"Provider=ODBC;DSN=terminal;UID=nfpa", "DSN=terminal;UID=nfpa;"},
  };
  for (const auto& [given, sent] : cases)
    EXPECT_EQ(drivers::odbc::driverConnectionString(given), sent) << given;
}

// A wait that is not a whole number of its unit from 0 up is refused before any connection is
// tried (the port here has no server: trying would fail otherwise), and the message names the
// key.
TEST(ConnectionString, ABadWaitIsAnErrorBeforeConnecting) {
  const std::string server = "Provider=ODBC;Driver={PostgreSQL ANSI};Server=127.0.0.1;Port=1;";
  struct Case {
    const char* pair;
    const char* message;
  } cases[] = {
      {"Connect Timeout=abc",
       "Connect Timeout is a whole number of seconds from 0 (no limit) to "
       "2147483647, not \"abc\""},
      {"Connect Timeout=", "Connect Timeout is a whole number of seconds"},
      {"Statement Timeout=-1", "Statement Timeout is a whole number of milliseconds"},
      {"Statement Timeout=1.5", "Statement Timeout is a whole number of milliseconds"},
      {"Lock Timeout=2147483648", "Lock Timeout is a whole number of milliseconds"},
      {"Lock Timeout=99999999999999999999", "Lock Timeout is a whole number of milliseconds"},
      {"Response Timeout=-5",
       "Response Timeout is a whole number of milliseconds from 0 (no limit) to 2147483647, "
       "not \"-5\""},
      {"Response Timeout=1 s", "Response Timeout is a whole number of milliseconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pair);
    const std::string message = databaseError([&] { drivers::connect(server + c.pair); });
    EXPECT_TRUE(message.starts_with(c.message)) << message;
  }
}

// A command without a result set leaves the Recordset closed, one with rows leaves it open.
TEST_F(ServerOdbc, RecordsetsThroughTheFacade) {
  Connection& connection = db_->connection();
  connection.execute("CREATE TABLE T_RS (ID INTEGER)");
  Recordset written;
  written.Open(Variant("INSERT INTO T_RS VALUES (1), (2)"), db_->variant());
  EXPECT_EQ(written.State(), adStateClosed);
  Recordset read;
  read.CursorLocation = adUseClient;
  read.Open(Variant("SELECT ID FROM T_RS ORDER BY ID"), db_->variant(), adOpenStatic,
            adLockReadOnly);
  ASSERT_EQ(read.State(), adStateOpen);
  EXPECT_EQ(read.Fields("id"), Variant(1));
  read.MoveLast();
  EXPECT_EQ(read.Fields("ID"), Variant(2));
}

}  // namespace
}  // namespace nfpa::test
