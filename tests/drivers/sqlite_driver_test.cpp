// The embedded engine: plain SQL, GETDATE() and TO_DATE(), in-memory and file databases,
// stored procedures kept in STORED_PROCEDURES, the savepoint around a body, the statement cache
// and the trace of command texts.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ado/ado.h"
#include "drivers/driver.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using testing::Database;

using testing::errorOf;

// The message of the database error f raises ("" when it raises none).
std::string databaseError(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), errc::kDatabase) << e.what();
    return e.what();
  }
  return {};
}

bool contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// An empty database with STORED_PROCEDURES and a table for procedures to write into.
class SqliteDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.exec("CREATE TABLE STORED_PROCEDURES (NAME TEXT PRIMARY KEY, PARAMETERS TEXT, BODY TEXT)");
    db_.exec("CREATE TABLE NOTA (ID INTEGER PRIMARY KEY, NUMERO TEXT NOT NULL, PESO REAL)");
    db_.clearTrace();
  }

  void procedure(const std::string& name, const std::string& parameters, const std::string& body) {
    db_.replaceProcedure(name, parameters, body);
  }

  drivers::Answer exec(const std::string& command) { return db_.connection().execute(command); }

  drivers::ResultSet rows(const std::string& sql) { return db_.query(sql); }

  long count(const std::string& table) {
    return static_cast<long>(toNumber(db_.query("SELECT COUNT(*) FROM " + table).rows[0][0]));
  }

  Database db_{Database::Empty};
};

// ---- Plain SQL -----------------------------------------------------------------------------

TEST_F(SqliteDriver, PlainSqlRunsAsSqliteRunsIt) {
  EXPECT_FALSE(exec("INSERT INTO NOTA (NUMERO, PESO) VALUES ('001', 1.5), ('002', NULL)"));
  drivers::Answer a = exec("SELECT ID, NUMERO AS Numero, PESO FROM NOTA ORDER BY ID");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->columns, (std::vector<std::string>{"ID", "Numero", "PESO"}));
  ASSERT_EQ(a->rows.size(), 2u);
  EXPECT_EQ(a->rows[0], (std::vector<Variant>{1, "001", 1.5}));
  EXPECT_EQ(a->rows[1], (std::vector<Variant>{2, "002", Variant::null()}));

  // A result set without rows is still a result set.
  drivers::Answer none = exec("SELECT ID FROM NOTA WHERE ID = 99");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->columns, std::vector<std::string>{"ID"});
  EXPECT_TRUE(none->rows.empty());

  EXPECT_FALSE(exec(""));
  EXPECT_FALSE(exec("  -- nothing but a comment\n"));
}

TEST_F(SqliteDriver, PlainSqlErrorsAreDatabaseErrors) {
  EXPECT_TRUE(contains(databaseError([&] { exec("SELEC 1"); }), "syntax error"));
  // Not a procedure call: SQLite itself judges it.
  EXPECT_TRUE(contains(databaseError([&] { exec("EXECUTED SP_A 1"); }), "syntax error"));
  EXPECT_TRUE(contains(databaseError([&] { exec("SELECT * FROM NADA"); }), "no such table"));
  EXPECT_TRUE(contains(databaseError([&] { exec("INSERT INTO NOTA (NUMERO) VALUES (NULL)"); }),
                       "NOT NULL"));
  // Values travel as literals; a placeholder in plain SQL is refused, not left unbound.
  EXPECT_FALSE(databaseError([&] { exec("SELECT :x"); }).empty());
  EXPECT_FALSE(databaseError([&] { exec("SELECT ?"); }).empty());
}

TEST_F(SqliteDriver, SeveralStatementsInOneTextRunInOrder) {
  // Each statement sees what the ones before it did, as in the schema scripts.
  drivers::Answer a = exec(
      "CREATE TABLE T (A INTEGER); CREATE INDEX IX_T ON T (A); INSERT INTO T VALUES (1), (2);"
      "SELECT SUM(A) AS S FROM T; INSERT INTO T VALUES (3)");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->rows.at(0).at(0), Variant(3));
  EXPECT_EQ(count("T"), 3);
  // The same text again: the CREATE now fails, and nothing after it runs.
  EXPECT_TRUE(contains(databaseError([&] {
                         exec(
                             "CREATE TABLE T (A INTEGER); CREATE INDEX IX_T ON T (A); INSERT "
                             "INTO T VALUES (1), (2);SELECT SUM(A) AS S FROM T; INSERT INTO T "
                             "VALUES (3)");
                       }),
                       "already exists"));
  EXPECT_EQ(count("T"), 3);
}

TEST_F(SqliteDriver, TransactionsAcrossCommands) {
  exec("BEGIN");
  exec("INSERT INTO NOTA (NUMERO) VALUES ('1')");
  exec("ROLLBACK");
  EXPECT_EQ(count("NOTA"), 0);
  exec("BEGIN");
  exec("INSERT INTO NOTA (NUMERO) VALUES ('1')");
  exec("COMMIT");
  EXPECT_EQ(count("NOTA"), 1);
}

TEST_F(SqliteDriver, TextsLeaveAsValidUtf8) {
  // A byte above 0x7F at every place of a text, in and around its eight-byte words.
  for (std::size_t at = 0; at < 20; ++at) {
    const std::string before(at, 'a');
    // Valid UTF-8 stays as it is.
    const std::string valid = before + "ção" + "bbb";
    EXPECT_EQ(exec("SELECT " + text::quoted(valid))->rows.at(0).at(0), Variant(valid)) << at;
    // A byte that is not UTF-8 becomes the replacement character; the rest stays.
    std::string hex;
    for (std::size_t i = 0; i < at; ++i) hex += "61";
    drivers::Answer a = exec("SELECT CAST(X'" + hex + "FF626262' AS TEXT)");
    EXPECT_EQ(a->rows.at(0).at(0), Variant(before + "\xEF\xBF\xBD" + "bbb")) << at;
  }
  EXPECT_EQ(exec("SELECT ''")->rows.at(0).at(0), Variant(""));
}

// ---- GETDATE and TO_DATE -------------------------------------------------------------------

TEST_F(SqliteDriver, GetDateIsTheComponentsNow) {
  testing::FixedClock clock(DateTime{2026, 3, 3, 14, 5, 9});
  drivers::Answer a = exec("SELECT GETDATE() AS D, getdate() AS E");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->rows[0][0], Variant("2026-03-03 14:05:09"));
  EXPECT_EQ(a->rows[0][1], Variant("2026-03-03 14:05:09"));
  // Usable in writes, and inside procedure bodies.
  exec("CREATE TABLE LOG (DATA_LOG TEXT)");
  exec("INSERT INTO LOG VALUES (GETDATE())");
  procedure("SP_AGORA", "", "SELECT GETDATE() AS AGORA");
  EXPECT_EQ(rows("SELECT DATA_LOG FROM LOG").rows[0][0], Variant("2026-03-03 14:05:09"));
  EXPECT_EQ(exec("EXEC SP_AGORA")->rows[0][0], Variant("2026-03-03 14:05:09"));
}

TEST_F(SqliteDriver, GetDateFollowsTheClockBetweenCalls) {
  // Not folded into a constant by the statement cache.
  {
    testing::FixedClock clock(DateTime{2026, 1, 1, 0, 0, 0});
    EXPECT_EQ(exec("SELECT GETDATE()")->rows[0][0], Variant("2026-01-01 00:00:00"));
  }
  {
    testing::FixedClock clock(DateTime{2027, 12, 31, 23, 59, 59});
    EXPECT_EQ(exec("SELECT GETDATE()")->rows[0][0], Variant("2027-12-31 23:59:59"));
  }
}

TEST_F(SqliteDriver, ToDateReadsTheOracleFormat) {
  struct Case {
    const char* value;
    const char* format;
    const char* iso;
  };
  const Case cases[] = {
      {"2026/03/03 14:05:09", "YYYY/MM/DD hh24:mi:ss", "2026-03-03 14:05:09"},
      {"2026/03/03 14:05:09", "yyyy/mm/dd HH24:MI:SS", "2026-03-03 14:05:09"},
      {"03-03-2026", "DD-MM-YYYY", "2026-03-03 00:00:00"},
      {"20240229 235959", "YYYYMMDD HH24MISS", "2024-02-29 23:59:59"},
      {"2000/02/29 00:00:00", "YYYY/MM/DD hh24:mi:ss", "2000-02-29 00:00:00"},
      {"2026/12/31 00:00:00", "YYYY/MM/DD hh24:mi:ss", "2026-12-31 00:00:00"},
      {"2026/04/30 00:00:00", "YYYY/MM/DD hh24:mi:ss", "2026-04-30 00:00:00"},
  };
  for (const Case& c : cases) {
    drivers::Answer a = exec(std::string("SELECT TO_DATE('") + c.value + "', '" + c.format + "')");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->rows[0][0], Variant(c.iso)) << c.value << " / " << c.format;
  }
  EXPECT_TRUE(exec("SELECT TO_DATE(NULL, 'YYYY')")->rows[0][0].isNull());
}

TEST_F(SqliteDriver, ToDateRefusesWhatDoesNotMatch) {
  const char* values[] = {
      "2026-03-03 14:05:09",   // other separators
      "2026/3/3 14:05:09",     // digits missing
      "2026/03/03 14:05",      // too short
      "2026/03/03 14:05:09x",  // too long
      "2026/03/03 14:05:9a",  "abcd/03/03 14:05:09",
      "2026/13/03 14:05:09",  // month 13
      "2026/00/03 14:05:09",  "2026/03/00 14:05:09", "2026/03/32 14:05:09",
      "2026/02/30 14:05:09",  // no such day in February
      "2026/02/29 14:05:09",  // not a leap year
      "1900/02/29 14:05:09",  "2026/04/31 14:05:09", "2026/03/03 24:00:00",
      "2026/03/03 14:60:00",  "2026/03/03 14:05:60", "",
  };
  for (const char* value : values) {
    std::string message = databaseError(
        [&] { exec(std::string("SELECT TO_DATE('") + value + "', 'YYYY/MM/DD hh24:mi:ss')"); });
    EXPECT_TRUE(contains(message, "TO_DATE")) << value << ": " << message;
  }
}

// ---- Opening databases ---------------------------------------------------------------------

TEST(SqliteOpen, NamedInMemoryDatabaseIsSharedByItsName) {
  Database db(Database::Empty);
  db.exec("CREATE TABLE T (A TEXT); INSERT INTO T VALUES ('shared')");
  Connection second(db.connectionString());
  second.Open();
  drivers::Answer a = second.execute("SELECT A FROM T");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->rows.at(0).at(0), Variant("shared"));
  second.execute("INSERT INTO T VALUES ('back')");
  EXPECT_EQ(db.query("SELECT COUNT(*) FROM T").rows[0][0], Variant(2));

  // Another name is another database.
  Database other(Database::Empty);
  EXPECT_EQ(errorOf([&] { other.query("SELECT A FROM T"); }), errc::kDatabase);
}

TEST(SqliteOpen, NamedInMemoryDatabaseLivesWhileAConnectionIsOpen) {
  const std::string cs = "Provider=SQLite;Data Source=:memory:sqlite_open_lifetime";
  {
    Connection first(cs);
    first.Open();
    first.execute("CREATE TABLE T (A)");
  }
  Connection again(cs);
  again.Open();
  EXPECT_EQ(errorOf([&] { again.execute("SELECT A FROM T"); }), errc::kDatabase);
}

TEST(SqliteOpen, PrivateInMemoryDatabasesAreSeparate) {
  const std::string cs = "Provider=SQLite;Data Source=:memory:";
  Connection a(cs), b(cs);
  a.Open();
  b.Open();
  a.execute("CREATE TABLE T (A)");
  EXPECT_EQ(errorOf([&] { b.execute("SELECT A FROM T"); }), errc::kDatabase);
}

TEST(SqliteOpen, BadInMemoryNamesAreRefused) {
  for (const char* name : {"a/b", "a?vfs=unix", "a b", "a.b", "é"}) {
    std::string message = databaseError(
        [&] { drivers::connect(std::string("Provider=SQLite;Data Source=:memory:") + name); });
    EXPECT_TRUE(contains(message, "In-memory database names")) << name << ": " << message;
  }
}

TEST(SqliteOpen, FileNeedsCreateYesToBeCreated) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("nfpa-sqlite-open-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "base #1?.db";  // characters a URI would read otherwise
  const std::string source = "Provider=SQLite;Data Source=" + file.string();

  std::string message = databaseError([&] { drivers::connect(source); });
  EXPECT_TRUE(contains(message, "Cannot open database")) << message;
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(databaseError([&] { drivers::connect(source + ";Create=No"); }).empty());

  {
    auto session = drivers::connect(source + ";Create=Yes");
    session->execute("CREATE TABLE T (A); INSERT INTO T VALUES (5)");
  }
  EXPECT_TRUE(fs::exists(file));
  // Once it exists, it opens without Create and keeps its data.
  auto session = drivers::connect(source);
  EXPECT_EQ(session->execute("SELECT A FROM T")->rows.at(0).at(0), Variant(5));
  session.reset();
  fs::remove_all(dir);
}

// A database file shared by several connections: write-ahead logging, a writer waiting for
// another's lock up to the Busy Timeout, and a procedure body that writes taking the write lock
// before it reads.
class SqliteFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_);
    auto session = drivers::connect(source_ + ";Create=Yes");
    session->execute(
        "CREATE TABLE STORED_PROCEDURES (NAME TEXT PRIMARY KEY, PARAMETERS TEXT, BODY TEXT);"
        "CREATE TABLE NOTA (ID INTEGER PRIMARY KEY, NUMERO TEXT NOT NULL);"
        "INSERT INTO STORED_PROCEDURES VALUES ('SP_CONTA_E_GRAVA', 'pNumero', "
        "'SELECT COUNT(*) AS antes FROM NOTA; INSERT INTO NOTA (NUMERO) VALUES (:pNumero)')");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  const std::filesystem::path dir_ =
      std::filesystem::temp_directory_path() / ("nfpa-sqlite-file-" + std::to_string(getpid()));
  const std::string source_ = "Provider=SQLite;Data Source=" + (dir_ / "base.db").string();
};

TEST_F(SqliteFile, KeptInWriteAheadLogging) {
  auto session = drivers::connect(source_);
  EXPECT_EQ(session->execute("PRAGMA journal_mode")->rows.at(0).at(0), Variant("wal"));
}

TEST_F(SqliteFile, AWriterWaitsForTheLockUpToTheBusyTimeout) {
  auto holder = drivers::connect(source_);
  holder->execute("BEGIN IMMEDIATE; INSERT INTO NOTA (NUMERO) VALUES ('a')");

  // Refused once the timeout has passed.
  auto impatient = drivers::connect(source_ + ";Busy Timeout=50");
  const std::string message =
      databaseError([&] { impatient->execute("EXEC SP_CONTA_E_GRAVA 'b'"); });
  EXPECT_TRUE(contains(message, "locked")) << message;

  // Served as soon as the lock is free.
  auto patient = drivers::connect(source_);
  std::jthread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    holder->execute("COMMIT");
  });
  drivers::Answer answer;
  EXPECT_EQ(databaseError([&] { answer = patient->execute("EXEC SP_CONTA_E_GRAVA 'c'"); }), "");
  release.join();
  ASSERT_TRUE(answer);
  // The count was read inside the write lock, after the other's commit.
  EXPECT_EQ(answer->rows.at(0).at(0), Variant(1));
  EXPECT_EQ(patient->execute("SELECT COUNT(*) FROM NOTA")->rows.at(0).at(0), Variant(2));
}

// ---- Stored procedures ---------------------------------------------------------------------

TEST_F(SqliteDriver, ExecBindsLiteralsToTheNamedParameters) {
  procedure("SP_ECO", "pId, pTexto, pValor, pNada",
            "SELECT :pId AS id, :pTexto AS texto, :pValor AS valor, :pNada AS nada, "
            "typeof(:pId) || ',' || typeof(:pValor) AS tipos");
  for (const char* command :
       {"EXEC SP_ECO 7, 'O''Brien', 2.5, null", "EXECUTE SP_ECO 7,'O''Brien',2.5,NULL ",
        "  exec   sp_eco   7 ,  'O''Brien' , 2.5 , Null  "}) {
    drivers::Answer a = exec(command);
    ASSERT_TRUE(a) << command;
    EXPECT_EQ(a->columns, (std::vector<std::string>{"id", "texto", "valor", "nada", "tipos"}));
    EXPECT_EQ(a->rows.at(0),
              (std::vector<Variant>{7, "O'Brien", 2.5, Variant::null(), "integer,real"}))
        << command;
  }
}

TEST_F(SqliteDriver, ProcedureWithoutParameters) {
  procedure("SP_UM", "", "SELECT 1 AS retorno");
  EXPECT_EQ(exec("EXEC SP_UM")->rows.at(0).at(0), Variant(1));
  procedure("SP_NULO", "", "SELECT 2 AS retorno");
  db_.exec("UPDATE STORED_PROCEDURES SET PARAMETERS = NULL WHERE NAME = 'SP_NULO'");
  EXPECT_EQ(exec("EXEC SP_NULO ")->rows.at(0).at(0), Variant(2));
  EXPECT_TRUE(contains(databaseError([&] { exec("EXEC SP_UM 1"); }), "argument"));
}

TEST_F(SqliteDriver, ParameterAndProcedureNamesWithoutRegardToCase) {
  procedure("SP_Caixa", " pA ,PB", "SELECT :PA + @pb AS soma, $pa * :Pb AS produto");
  drivers::Answer a = exec("EXEC sp_caixa 2, 3");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->rows.at(0), (std::vector<Variant>{5, 6}));
  EXPECT_EQ(exec("EXECUTE SP_CAIXA 4, 5")->rows.at(0), (std::vector<Variant>{9, 20}));
}

TEST_F(SqliteDriver, UnknownProcedureAndWrongArgumentCountAreDatabaseErrors) {
  procedure("SP_DOIS", "pA, pB", "SELECT :pA, :pB");
  std::string unknown = databaseError([&] { exec("EXEC SP_NAO_EXISTE 1"); });
  EXPECT_TRUE(contains(unknown, "SP_NAO_EXISTE")) << unknown;
  for (const char* command : {"EXEC SP_DOIS", "EXEC SP_DOIS 1", "EXEC SP_DOIS 1, 2, 3"}) {
    std::string message = databaseError([&] { exec(command); });
    EXPECT_TRUE(contains(message, "SP_DOIS") && contains(message, "2 argument"))
        << command << ": " << message;
  }
  // Without the table of procedures there is nothing to call.
  Database bare(Database::Empty);
  EXPECT_TRUE(
      contains(databaseError([&] { bare.query("EXEC SP_DOIS 1, 2"); }), "STORED_PROCEDURES"));
}

TEST_F(SqliteDriver, ProcedureWithoutBodyIsAnError) {
  db_.exec("INSERT INTO STORED_PROCEDURES VALUES ('SP_VAZIO', '', NULL)");
  EXPECT_TRUE(contains(databaseError([&] { exec("EXEC SP_VAZIO"); }), "SP_VAZIO"));
  procedure("SP_BRANCO", "", "  ");
  EXPECT_FALSE(exec("EXEC SP_BRANCO"));  // an empty body answers no result set
}

TEST_F(SqliteDriver, InjectionThroughTheCallTextNeverRuns) {
  procedure("SP_ECO", "pTexto", "SELECT :pTexto AS texto");
  db_.exec("CREATE TABLE X (A)");
  const char* attacks[] = {
      "EXEC SP_ECO 1; DROP TABLE X",
      "EXEC SP_ECO 'a'; DROP TABLE X",
      "EXEC SP_ECO 'a';DROP TABLE X;--",
      "EXEC SP_ECO null; DROP TABLE X",
      "EXEC SP_ECO; DROP TABLE X",
      "EXEC SP_ECO 1 OR 1=1",
      "EXEC SP_ECO (SELECT 1); DROP TABLE X",
  };
  for (const char* attack : attacks) {
    EXPECT_FALSE(databaseError([&] { exec(attack); }).empty()) << attack;
    EXPECT_EQ(count("X"), 0) << attack;  // the table is still there
  }
  // A text argument is a value, whatever it holds.
  drivers::Answer a = exec("EXEC SP_ECO '''); DROP TABLE X; --'");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->rows.at(0).at(0), Variant("'); DROP TABLE X; --"));
  EXPECT_EQ(count("X"), 0);
  // So is a procedure name given by a command object.
  EXPECT_FALSE(databaseError([&] {
                 db_.connection().session().callProcedure("SP_ECO' OR '1'='1", {});
               }).empty());
}

TEST_F(SqliteDriver, FirstResultSetWinsAndLaterStatementsStillRun) {
  procedure("SP_VARIOS", "pNumero",
            "INSERT INTO NOTA (NUMERO) VALUES (:pNumero);"
            "SELECT 0 AS retorno, 'primeiro' AS Msg_Ret;"
            "INSERT INTO NOTA (NUMERO) VALUES (:pNumero || '-b');"
            "SELECT 1 AS outro;"
            "UPDATE NOTA SET PESO = 9.5");
  drivers::Answer a = exec("EXEC SP_VARIOS 'N1'");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->columns, (std::vector<std::string>{"retorno", "Msg_Ret"}));
  EXPECT_EQ(a->rows, (std::vector<std::vector<Variant>>{{0, "primeiro"}}));
  drivers::ResultSet written = rows("SELECT NUMERO, PESO FROM NOTA ORDER BY ID");
  EXPECT_EQ(written.rows, (std::vector<std::vector<Variant>>{{"N1", 9.5}, {"N1-b", 9.5}}));
}

TEST_F(SqliteDriver, FirstResultSetMayBeEmpty) {
  procedure("SP_NADA", "", "SELECT ID AS id FROM NOTA WHERE 1 = 0; SELECT 1 AS depois");
  drivers::Answer a = exec("EXEC SP_NADA");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->columns, std::vector<std::string>{"id"});
  EXPECT_TRUE(a->rows.empty());
  procedure("SP_SO_ESCRITA", "", "INSERT INTO NOTA (NUMERO) VALUES ('x')");
  EXPECT_FALSE(exec("EXEC SP_SO_ESCRITA"));
  EXPECT_EQ(count("NOTA"), 1);
}

TEST_F(SqliteDriver, BodyThatFailsHalfWayLeavesNoWrites) {
  struct Case {
    const char* name;
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {"SP_CONSTRAINT",
       "INSERT INTO NOTA (NUMERO) VALUES ('a'); UPDATE NOTA SET PESO = 1;"
       "INSERT INTO NOTA (NUMERO) VALUES (NULL); INSERT INTO NOTA (NUMERO) VALUES ('c')",
       "NOT NULL"},
      {"SP_SINTAXE", "INSERT INTO NOTA (NUMERO) VALUES ('a'); SELEC 1", "syntax error"},
      {"SP_TABELA", "INSERT INTO NOTA (NUMERO) VALUES ('a'); INSERT INTO NADA VALUES (1)",
       "no such table"},
      {"SP_PARAM", "INSERT INTO NOTA (NUMERO) VALUES ('a'); SELECT :pOutro", "pOutro"},
      {"SP_RESULTADO", "SELECT 0 AS retorno; INSERT INTO NOTA (NUMERO) VALUES ('a'); SELEC",
       "syntax error"},
  };
  db_.exec("INSERT INTO NOTA (NUMERO, PESO) VALUES ('antes', 0)");
  for (const Case& c : cases) {
    procedure(c.name, "pA", c.body);
    std::string message = databaseError([&] { exec(std::string("EXEC ") + c.name + " 1"); });
    EXPECT_TRUE(contains(message, c.message)) << c.name << ": " << message;
    EXPECT_TRUE(contains(message, c.name)) << c.name << ": " << message;
    EXPECT_EQ(rows("SELECT NUMERO, PESO FROM NOTA").rows,
              (std::vector<std::vector<Variant>>{{"antes", 0.0}}))
        << c.name;
  }
  // The connection is usable afterwards, outside any transaction.
  exec("INSERT INTO NOTA (NUMERO) VALUES ('depois')");
  EXPECT_EQ(count("NOTA"), 2);
}

TEST_F(SqliteDriver, SavepointNestsInTheCallersTransaction) {
  procedure("SP_GRAVA", "pNumero",
            "INSERT INTO NOTA (NUMERO) VALUES (:pNumero); SELECT 0 AS retorno");
  procedure("SP_FALHA", "pNumero",
            "INSERT INTO NOTA (NUMERO) VALUES (:pNumero); INSERT INTO NOTA (NUMERO) VALUES (NULL)");
  exec("BEGIN");
  exec("INSERT INTO NOTA (NUMERO) VALUES ('direto')");
  exec("EXEC SP_GRAVA 'ok'");
  EXPECT_EQ(errorOf([&] { exec("EXEC SP_FALHA 'falha'"); }), errc::kDatabase);
  // The failed procedure took back only its own writes; the transaction is still open.
  EXPECT_EQ(count("NOTA"), 2);
  exec("ROLLBACK");
  EXPECT_EQ(count("NOTA"), 0);

  exec("BEGIN");
  exec("EXEC SP_GRAVA 'ok'");
  exec("COMMIT");
  EXPECT_EQ(count("NOTA"), 1);
}

TEST_F(SqliteDriver, BodyNamingAnUnlistedParameterIsAnError) {
  procedure("SP_ERRADO", "pA", "SELECT :pA AS a, :pB AS b");
  std::string message = databaseError([&] { exec("EXEC SP_ERRADO 1"); });
  EXPECT_TRUE(contains(message, "SP_ERRADO") && contains(message, "pB")) << message;
  procedure("SP_POSICIONAL", "pA", "SELECT ?");
  EXPECT_FALSE(databaseError([&] { exec("EXEC SP_POSICIONAL 1"); }).empty());
}

TEST_F(SqliteDriver, CallProcedureBindsTypedParametersByName) {
  procedure("SP_VOLUME", "pProposta, pPeso",
            "SELECT :pProposta AS proposta, :pPeso AS peso, typeof(:pPeso) AS tipo");
  drivers::Session& session = db_.connection().session();
  std::vector<drivers::TypedParameter> parameters = {
      {"@PPESO", adDouble, Variant(12.5)},
      {" :pProposta ", adInteger, Variant(std::int16_t{3})},
  };
  drivers::Answer a = session.callProcedure("sp_volume", parameters);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->rows.at(0), (std::vector<Variant>{3, 12.5, "real"}));

  // Missing, unknown and null parameters.
  std::string missing = databaseError([&] {
    session.callProcedure("SP_VOLUME", {{"@pPeso", adDouble, 1.0}});
  });
  EXPECT_TRUE(contains(missing, "PPROPOSTA") || contains(missing, "pProposta")) << missing;
  std::string unknown = databaseError([&] {
    session.callProcedure(
        "SP_VOLUME",
        {{"@pPeso", adDouble, 1.0}, {"@pProposta", adInteger, 1}, {"@pOutro", adInteger, 1}});
  });
  EXPECT_TRUE(contains(unknown, "@pOutro")) << unknown;
  drivers::Answer nulls = session.callProcedure(
      "SP_VOLUME", {{"pPeso", adDouble, Variant::null()}, {"pProposta", adInteger, Variant()}});
  EXPECT_EQ(nulls->rows.at(0), (std::vector<Variant>{Variant::null(), Variant::null(), "null"}));
}

// SQLite would store a NUL whole and then measure and compare the text only up to it (a
// 59-character seal would pass a limit of 20): a text with a NUL never reaches the database,
// in a command text or in a typed parameter.
TEST_F(SqliteDriver, ATextWithANulIsRefusedBeforeItIsSent) {
  procedure("SP_ECO", "pTexto", "INSERT INTO NOTA (NUMERO) VALUES (:pTexto); SELECT 1 AS ok;");
  const std::string nul("A\0B", 3);
  for (const std::string& command :
       {"INSERT INTO NOTA (NUMERO) VALUES ('" + nul + "')", "EXEC SP_ECO '" + nul + "'"})
    EXPECT_TRUE(contains(databaseError([&] { exec(command); }), "NUL")) << command;
  EXPECT_TRUE(contains(
      databaseError([&] {
        db_.connection().session().callProcedure("SP_ECO", {{"pTexto", adVarChar, Variant(nul)}});
      }),
      "NUL"));
  EXPECT_EQ(count("NOTA"), 0);
}

TEST_F(SqliteDriver, ReplacingABodyBetweenCallsTakesEffect) {
  procedure("SP_STATUS", "pA", "SELECT 0 AS retorno, :pA AS eco");
  EXPECT_EQ(exec("EXEC SP_STATUS 5")->rows.at(0), (std::vector<Variant>{0, 5}));
  db_.replaceBody("SP_STATUS", "SELECT 10 AS retorno, 'falhou' AS Msg_Ret");
  drivers::Answer a = exec("EXEC SP_STATUS 5");
  EXPECT_EQ(a->columns, (std::vector<std::string>{"retorno", "Msg_Ret"}));
  EXPECT_EQ(a->rows.at(0), (std::vector<Variant>{10, "falhou"}));
  db_.replaceBody("SP_STATUS", "UPDATE NOTA SET PESO = :pA");
  EXPECT_FALSE(exec("EXEC SP_STATUS 5"));
  // Parameters replaced as well; and back to the first body.
  db_.replaceProcedure("SP_STATUS", "pX, pY", "SELECT 0 AS retorno, :pA AS eco");
  EXPECT_FALSE(databaseError([&] { exec("EXEC SP_STATUS 5, 6"); }).empty());
  db_.replaceProcedure("SP_STATUS", "pA", "SELECT 0 AS retorno, :pA AS eco");
  EXPECT_EQ(exec("EXEC SP_STATUS 7")->rows.at(0), (std::vector<Variant>{0, 7}));
}

TEST_F(SqliteDriver, SchemaChangesReachCachedStatements) {
  procedure("SP_LE", "", "SELECT * FROM NOTA");
  EXPECT_EQ(exec("EXEC SP_LE")->columns.size(), 3u);
  exec("ALTER TABLE NOTA ADD COLUMN OBS TEXT");
  EXPECT_EQ(exec("EXEC SP_LE")->columns.size(), 4u);
  exec("DROP TABLE NOTA");
  EXPECT_TRUE(contains(databaseError([&] { exec("EXEC SP_LE"); }), "no such table"));
  exec("CREATE TABLE NOTA (ID INTEGER PRIMARY KEY)");
  EXPECT_EQ(exec("EXEC SP_LE")->columns.size(), 1u);
}

// ---- Definitions kept by the session -------------------------------------------------------

// What SP_ALVO answers on the test's connection: its one value, or the database error.
std::string alvo(drivers::Session& session) {
  try {
    drivers::Answer a = session.execute("EXEC SP_ALVO 5");
    return a && !a->rows.empty() ? toText(a->rows.at(0).at(0)) : "(no row)";
  } catch (const Error& e) {
    return e.what();
  }
}

std::string setBody(const std::string& name, const std::string& body) {
  return "UPDATE STORED_PROCEDURES SET BODY = " + text::quoted(body) +
         " WHERE NAME = " + text::quoted(name);
}

TEST_F(SqliteDriver, DefinitionReplacedThroughAnotherConnectionTakesEffect) {
  procedure("SP_ALVO", "pA", "SELECT 'um' || :pA");
  drivers::Session& mine = db_.connection().session();
  EXPECT_EQ(alvo(mine), "um5");

  Connection other(db_.connectionString());
  other.Open();
  other.execute(setBody("SP_ALVO", "SELECT 'dois' || :pA"));
  EXPECT_EQ(alvo(mine), "dois5");
  EXPECT_EQ(alvo(mine), "dois5");

  // The parameter list is part of the definition.
  other.execute("UPDATE STORED_PROCEDURES SET PARAMETERS = 'pA, pB' WHERE NAME = 'SP_ALVO'");
  EXPECT_TRUE(contains(alvo(mine), "2 argument")) << alvo(mine);
  other.execute("UPDATE STORED_PROCEDURES SET PARAMETERS = 'pB' WHERE NAME = 'SP_ALVO'");
  EXPECT_TRUE(contains(alvo(mine), ":pA")) << alvo(mine);

  // Gone, then back under another case of its name.
  other.execute("DELETE FROM STORED_PROCEDURES WHERE NAME = 'SP_ALVO'");
  EXPECT_TRUE(contains(alvo(mine), "Could not find stored procedure")) << alvo(mine);
  other.execute("INSERT INTO STORED_PROCEDURES VALUES ('sp_alvo', 'pA', 'SELECT ''tres'' || :pA')");
  EXPECT_EQ(alvo(mine), "tres5");

  // Both ways: the second connection keeps definitions of its own.
  EXPECT_EQ(alvo(other.session()), "tres5");
  db_.replaceBody("sp_alvo", "SELECT 'quatro' || :pA");
  EXPECT_EQ(alvo(other.session()), "quatro5");
  EXPECT_EQ(alvo(mine), "quatro5");
}

TEST_F(SqliteDriver, DefinitionChangedInsideATransactionAndRolledBack) {
  procedure("SP_ALVO", "pA", "SELECT 'um' || :pA");
  drivers::Session& mine = db_.connection().session();
  EXPECT_EQ(alvo(mine), "um5");

  // Uncommitted changes of this connection count; so does taking them back.
  exec("BEGIN");
  db_.replaceBody("SP_ALVO", "SELECT 'dois' || :pA");
  EXPECT_EQ(alvo(mine), "dois5");
  exec("ROLLBACK");
  EXPECT_EQ(alvo(mine), "um5");

  exec("BEGIN");
  EXPECT_EQ(alvo(mine), "um5");
  exec("SAVEPOINT antes");
  db_.replaceBody("SP_ALVO", "SELECT 'tres' || :pA");
  EXPECT_EQ(alvo(mine), "tres5");
  exec("ROLLBACK TO antes");
  EXPECT_EQ(alvo(mine), "um5");
  exec("COMMIT");
  EXPECT_EQ(alvo(mine), "um5");

  // A procedure that replaces another's body, once committed and once failing half-way.
  procedure("SP_TROCA", "pCorpo",
            "UPDATE STORED_PROCEDURES SET BODY = :pCorpo WHERE NAME = 'SP_ALVO'; "
            "INSERT INTO NOTA (NUMERO) VALUES ('troca')");
  exec("EXEC SP_TROCA 'SELECT ''quatro'' || :pA'");
  EXPECT_EQ(alvo(mine), "quatro5");
  exec(
      "CREATE TRIGGER NOTA_RECUSA BEFORE INSERT ON NOTA BEGIN SELECT RAISE(ABORT, 'recusada'); "
      "END");
  EXPECT_TRUE(contains(databaseError([&] { exec("EXEC SP_TROCA 'SELECT ''cinco'' || :pA'"); }),
                       "recusada"));
  EXPECT_EQ(alvo(mine), "quatro5");
}

TEST_F(SqliteDriver, TableOfProceduresDroppedAndMadeAgain) {
  procedure("SP_ALVO", "pA", "SELECT 'um' || :pA");
  drivers::Session& mine = db_.connection().session();
  EXPECT_EQ(alvo(mine), "um5");
  exec("DROP TABLE STORED_PROCEDURES");
  EXPECT_TRUE(contains(alvo(mine), "STORED_PROCEDURES")) << alvo(mine);
  exec("CREATE TABLE STORED_PROCEDURES (NAME TEXT PRIMARY KEY, PARAMETERS TEXT, BODY TEXT)");
  EXPECT_TRUE(contains(alvo(mine), "Could not find stored procedure")) << alvo(mine);
  procedure("SP_ALVO", "pA", "SELECT 'dois' || :pA");
  EXPECT_EQ(alvo(mine), "dois5");
}

TEST(SqliteDefinitions, BodyReplacedByAnotherProcessTakesEffect) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("nfpa-sqlite-defs-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string cs = "Provider=SQLite;Data Source=" + (dir / "base.db").string();
  auto session = drivers::connect(cs + ";Create=Yes");
  session->execute(
      "CREATE TABLE STORED_PROCEDURES (NAME TEXT PRIMARY KEY, PARAMETERS TEXT, BODY TEXT);"
      "INSERT INTO STORED_PROCEDURES VALUES ('SP_ALVO', 'pA', 'SELECT ''um'' || :pA')");
  EXPECT_EQ(alvo(*session), "um5");

  // The other process opens a connection of its own; it uses nothing of this one.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    int status = 1;
    try {
      drivers::connect(cs)->execute(setBody("SP_ALVO", "SELECT 'dois' || :pA"));
      status = 0;
    } catch (...) {
    }
    _exit(status);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(alvo(*session), "dois5");

  session.reset();
  fs::remove_all(dir);
}

TEST_F(SqliteDriver, ColumnNamesFollowTheSchema) {
  procedure("SP_LE", "", "SELECT * FROM NOTA");
  const std::vector<std::string> before = {"ID", "NUMERO", "PESO"};
  EXPECT_EQ(exec("EXEC SP_LE")->columns, before);
  EXPECT_EQ(exec("SELECT * FROM NOTA")->columns, before);
  // As many columns as before, under another name.
  exec("ALTER TABLE NOTA RENAME COLUMN NUMERO TO NUM");
  const std::vector<std::string> after = {"ID", "NUM", "PESO"};
  EXPECT_EQ(exec("EXEC SP_LE")->columns, after);
  EXPECT_EQ(exec("SELECT * FROM NOTA")->columns, after);
  // The same by another connection.
  Connection other(db_.connectionString());
  other.Open();
  other.execute("ALTER TABLE NOTA RENAME COLUMN PESO TO PESO_KG");
  const std::vector<std::string> again = {"ID", "NUM", "PESO_KG"};
  EXPECT_EQ(exec("EXEC SP_LE")->columns, again);
  EXPECT_EQ(exec("SELECT * FROM NOTA")->columns, again);
}

TEST_F(SqliteDriver, ManyDistinctCommandsKeepWorking) {
  // Commands that carry their values as literals: each text is new to the cache.
  procedure("SP_GRAVA", "pNumero", "INSERT INTO NOTA (NUMERO) VALUES (:pNumero)");
  for (int i = 0; i < 600; ++i) {
    exec("EXEC SP_GRAVA '" + std::to_string(i) + "'");
    exec("UPDATE NOTA SET PESO = " + std::to_string(i) + " WHERE NUMERO = '" + std::to_string(i) +
         "'");
  }
  EXPECT_EQ(count("NOTA"), 600);
  EXPECT_EQ(rows("SELECT SUM(PESO) FROM NOTA").rows[0][0], Variant(599.0 * 600 / 2));
}

TEST_F(SqliteDriver, TraceRecordsEveryCommandTextInOrder) {
  procedure("SP_OK", "pA", "SELECT :pA AS a");
  db_.clearTrace();
  const std::vector<std::string> commands = {
      "SELECT 1",
      "EXEC SP_OK 1",
      "SELEC 2",                  // fails in SQLite
      "EXEC SP_OK 1, 2",          // wrong count
      "EXEC SP_OK 'a",            // malformed
      "EXECUTE SP_NADA",          // unknown
      " EXECUTE SP_OK 'x''y'  ",  // blanks kept as sent
  };
  for (const std::string& command : commands) errorOf([&] { exec(command); });
  db_.connection().session().callProcedure("SP_OK", {{"@pA", adVarChar, Variant("it's")}});
  errorOf([&] {
    db_.connection().session().callProcedure("SP_OK",
                                             {{"@pA", adDouble, 2.5}, {"@pB", adInteger, 1}});
  });
  std::vector<std::string> expected = commands;
  expected.push_back("{call SP_OK(@pA='it''s')}");
  expected.push_back("{call SP_OK(@pA=2.5, @pB=1)}");
  EXPECT_EQ(db_.trace(), expected);
}

}  // namespace
}  // namespace nfpa
