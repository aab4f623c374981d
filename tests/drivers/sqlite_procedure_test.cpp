// The embedded engine's stored procedures, kept in STORED_PROCEDURES: literals and typed
// parameters bound by name, the first result set, the savepoint around a body, and what never
// reaches the database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ado/ado.h"
#include "drivers/driver.h"
#include "drivers/sqlite_fixture.h"
#include "platform/errors.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::contains;
using test::Database;
using test::databaseError;
using test::errorOf;
using test::SqliteDriver;

// ---- Stored procedures ---------------------------------------------------------------------

TEST_F(SqliteDriver, ExecBindsLiteralsToTheNamedParameters) {
  // Each EXEC argument goes, in order, to the parameter at the same place in the list "pId,
  // pTexto, pValor, pNada", and the body reads it through that name. typeof shows the storage
  // class SQLite gave the bound value, so 7 must arrive as integer and 2.5 as real, not as text.
  procedure("SP_ECO", "pId, pTexto, pValor, pNada",
            "SELECT :pId AS id, :pTexto AS texto, :pValor AS valor, :pNada AS nada, "
            "typeof(:pId) || ',' || typeof(:pValor) AS tipos");
  // The three spellings differ in keyword (EXEC or EXECUTE), letter case, blanks around names and
  // commas, and the case of NULL. All must give the same row. 'O''Brien' checks that a doubled
  // quote inside a literal becomes one quote.
  for (const char* command :
       {"EXEC SP_ECO 7, 'O''Brien', 2.5, null", "EXECUTE SP_ECO 7,'O''Brien',2.5,NULL ",
        "  exec   sp_eco   7 ,  'O''Brien' , 2.5 , Null  "}) {
    drivers::Answer a = exec(command);
    ASSERT_TRUE(a) << command;
    EXPECT_EQ(a->columns, (std::vector<std::string>{"id", "texto", "valor", "nada", "tipos"}));
    // The fourth value is SQL NULL, read from the unquoted keyword, not the text "null".
    EXPECT_EQ(a->rows.at(0),
              (std::vector<Variant>{7, "O'Brien", 2.5, Variant::null(), "integer,real"}))
        << command;
  }
}

// A statement's parameters are bound at every run, whether its earlier runs had them mostly
// null (cleared at once) or mostly given: nothing of one run is left in the next.
TEST_F(SqliteDriver, EveryRunBindsItsOwnValuesWhateverTheRunBeforeHad) {
  // Six parameters let the runs below alternate between mostly null and mostly given values. If a
  // value bound in one run stayed bound, it would show in a column that the next run sets to null.
  procedure("SP_FILTRO", "pA, pB, pC, pD, pE, pF",
            "SELECT :pA AS a, :pB AS b, :pC AS c, :pD AS d, :pE AS e, :pF AS f");
  const Variant n = Variant::null();
  const struct {
    const char* command;
    std::vector<Variant> row;
  } runs[] = {
      {"EXEC SP_FILTRO 1, 'x', 'y', 'z', 2, 3", {1, "x", "y", "z", 2, 3}},
      {"EXEC SP_FILTRO null, null, null, null, null, 4", {n, n, n, n, n, 4}},
      {"EXEC SP_FILTRO null, null, 'w', null, null, null", {n, n, "w", n, n, n}},
      {"EXEC SP_FILTRO 5, 'a', 'b', 'c', 6, 7", {5, "a", "b", "c", 6, 7}},
      {"EXEC SP_FILTRO 8, null, null, null, null, null", {8, n, n, n, n, n}},
      {"EXEC SP_FILTRO 9, 'd', null, 'e', 10, null", {9, "d", n, "e", 10, n}},
  };
  // Runs go in table order, so each run follows one with a different pattern. For example, run
  // three must see pF as null right after run two bound it to 4.
  for (const auto& run : runs) {
    drivers::Answer a = exec(run.command);
    ASSERT_TRUE(a) << run.command;
    EXPECT_EQ(a->rows.at(0), run.row) << run.command;
  }
}

TEST_F(SqliteDriver, ProcedureWithoutParameters) {
  // An empty parameter list means the procedure takes no arguments.
  procedure("SP_UM", "", "SELECT 1 AS retorno");
  EXPECT_EQ(exec("EXEC SP_UM")->rows.at(0).at(0), Variant(1));
  procedure("SP_NULO", "", "SELECT 2 AS retorno");
  // A PARAMETERS value of NULL counts as an empty list. The blank after the name in the call below
  // is not read as an argument.
  db_.exec("UPDATE STORED_PROCEDURES SET PARAMETERS = NULL WHERE NAME = 'SP_NULO'");
  EXPECT_EQ(exec("EXEC SP_NULO ")->rows.at(0).at(0), Variant(2));
  // An argument given to a procedure that lists none fails, and the message speaks of arguments.
  EXPECT_TRUE(contains(databaseError([&] { exec("EXEC SP_UM 1"); }), "argument"));
}

TEST_F(SqliteDriver, ParameterAndProcedureNamesWithoutRegardToCase) {
  // The list has blanks and mixed case, and the body uses :, @ and $ prefixes in other cases. All
  // of them bind to the same two values, so names match without regard to prefix or case. With 2,
  // 3: soma = 5 and produto = 6.
  procedure("SP_Caixa", " pA ,PB", "SELECT :PA + @pb AS soma, $pa * :Pb AS produto");
  drivers::Answer a = exec("EXEC sp_caixa 2, 3");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->rows.at(0), (std::vector<Variant>{5, 6}));
  // The procedure name matches in any case too: 4 + 5 = 9 and 4 * 5 = 20.
  EXPECT_EQ(exec("EXECUTE SP_CAIXA 4, 5")->rows.at(0), (std::vector<Variant>{9, 20}));
}

TEST_F(SqliteDriver, UnknownProcedureAndWrongArgumentCountAreDatabaseErrors) {
  procedure("SP_DOIS", "pA, pB", "SELECT :pA, :pB");
  std::string unknown = databaseError([&] { exec("EXEC SP_NAO_EXISTE 1"); });
  EXPECT_TRUE(contains(unknown, "SP_NAO_EXISTE")) << unknown;
  // Zero, one and three arguments against a two-name list all fail. The message names the
  // procedure and the expected count; "2 argument" also matches a plural "2 arguments".
  for (const char* command : {"EXEC SP_DOIS", "EXEC SP_DOIS 1", "EXEC SP_DOIS 1, 2, 3"}) {
    std::string message = databaseError([&] { exec(command); });
    EXPECT_TRUE(contains(message, "SP_DOIS") && contains(message, "2 argument"))
        << command << ": " << message;
  }
  // Without the table of procedures there is nothing to call.
  Database bare(Database::Empty);
  // The database has no STORED_PROCEDURES table, and the error names that table.
  EXPECT_TRUE(
      contains(databaseError([&] { bare.query("EXEC SP_DOIS 1, 2"); }), "STORED_PROCEDURES"));
}

TEST_F(SqliteDriver, ProcedureWithoutBodyIsAnError) {
  // The row is written by hand with a NULL BODY, which fails with a message naming the procedure.
  db_.exec("INSERT INTO STORED_PROCEDURES VALUES ('SP_VAZIO', '', NULL)");
  EXPECT_TRUE(contains(databaseError([&] { exec("EXEC SP_VAZIO"); }), "SP_VAZIO"));
  procedure("SP_BRANCO", "", "  ");
  // A body of blanks alone is not an error; it simply yields no result set.
  EXPECT_FALSE(exec("EXEC SP_BRANCO"));  // an empty body answers no result set
}

TEST_F(SqliteDriver, InjectionThroughTheCallTextNeverRuns) {
  procedure("SP_ECO", "pTexto", "SELECT :pTexto AS texto");
  db_.exec("CREATE TABLE X (A)");
  // Each text either adds more SQL after the arguments or gives an expression where a literal
  // belongs. The whole call must be refused, so nothing after the arguments runs.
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
    // count queries X, so a zero here also shows that X was not dropped.
    EXPECT_EQ(count("X"), 0) << attack;  // the table is still there
  }
  // A text argument is a value, whatever it holds.
  drivers::Answer a = exec("EXEC SP_ECO '''); DROP TABLE X; --'");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->rows.at(0).at(0), Variant("'); DROP TABLE X; --"));
  EXPECT_EQ(count("X"), 0);
  // So is a procedure name given by a command object.
  EXPECT_FALSE(databaseError([&] {
                 // The quoted name is looked up as a whole name; no procedure has it, so the call
                 // fails.
                 db_.connection().session().callProcedure("SP_ECO' OR '1'='1", {});
               }).empty());
}

TEST_F(SqliteDriver, FirstResultSetWinsAndLaterStatementsStillRun) {
  // The body has five statements in a row: insert, select, insert, select, update.
  procedure("SP_VARIOS", "pNumero",
            "INSERT INTO NOTA (NUMERO) VALUES (:pNumero);"
            "SELECT 0 AS retorno, 'primeiro' AS Msg_Ret;"
            "INSERT INTO NOTA (NUMERO) VALUES (:pNumero || '-b');"
            "SELECT 1 AS outro;"
            "UPDATE NOTA SET PESO = 9.5");
  // Only the first SELECT's columns and row come back. The later insert, second SELECT and update
  // still run, which is why both rows end up with PESO 9.5.
  drivers::Answer a = exec("EXEC SP_VARIOS 'N1'");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->columns, (std::vector<std::string>{"retorno", "Msg_Ret"}));
  EXPECT_EQ(a->rows, (std::vector<std::vector<Variant>>{{0, "primeiro"}}));
  drivers::ResultSet written = rows("SELECT NUMERO, PESO FROM NOTA ORDER BY ID");
  EXPECT_EQ(written.rows, (std::vector<std::vector<Variant>>{{"N1", 9.5}, {"N1-b", 9.5}}));
}

TEST_F(SqliteDriver, FirstResultSetMayBeEmpty) {
  // The first SELECT has no rows, yet its columns still make it the answer, so "depois" is never
  // returned.
  procedure("SP_NADA", "", "SELECT ID AS id FROM NOTA WHERE 1 = 0; SELECT 1 AS depois");
  drivers::Answer a = exec("EXEC SP_NADA");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->columns, std::vector<std::string>{"id"});
  EXPECT_TRUE(a->rows.empty());
  procedure("SP_SO_ESCRITA", "", "INSERT INTO NOTA (NUMERO) VALUES ('x')");
  // A body with no SELECT answers nothing, but its write is kept.
  EXPECT_FALSE(exec("EXEC SP_SO_ESCRITA"));
  EXPECT_EQ(count("NOTA"), 1);
}

TEST_F(SqliteDriver, BodyThatFailsHalfWayLeavesNoWrites) {
  struct Case {
    const char* name;
    const char* body;
    const char* message;
  };
  // Every body writes before it fails. The failures are a constraint, a syntax error, a missing
  // table, an unlisted parameter, and, in SP_RESULTADO, an error after a result set was already
  // read.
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
  // This row is written before any call. After each failed call the table must hold only this row,
  // with PESO still 0, so even SP_CONSTRAINT's UPDATE is taken back.
  db_.exec("INSERT INTO NOTA (NUMERO, PESO) VALUES ('antes', 0)");
  for (const Case& c : cases) {
    procedure(c.name, "pA", c.body);
    std::string message = databaseError([&] { exec(std::string("EXEC ") + c.name + " 1"); });
    EXPECT_TRUE(contains(message, c.message)) << c.name << ": " << message;
    // Every such message also names the procedure that failed.
    EXPECT_TRUE(contains(message, c.name)) << c.name << ": " << message;
    EXPECT_EQ(rows("SELECT NUMERO, PESO FROM NOTA").rows,
              (std::vector<std::vector<Variant>>{{"antes", 0.0}}))
        << c.name;
  }
  // The connection is usable afterwards, outside any transaction.
  exec("INSERT INTO NOTA (NUMERO) VALUES ('depois')");
  // The count is 'antes' plus 'depois' = 2. The insert stands on its own, so no failed body left a
  // transaction open.
  EXPECT_EQ(count("NOTA"), 2);
}

TEST_F(SqliteDriver, SavepointNestsInTheCallersTransaction) {
  procedure("SP_GRAVA", "pNumero",
            "INSERT INTO NOTA (NUMERO) VALUES (:pNumero); SELECT 0 AS retorno");
  procedure("SP_FALHA", "pNumero",
            "INSERT INTO NOTA (NUMERO) VALUES (:pNumero); INSERT INTO NOTA (NUMERO) VALUES (NULL)");
  // The body's savepoint nests inside the caller's open transaction.
  exec("BEGIN");
  exec("INSERT INTO NOTA (NUMERO) VALUES ('direto')");
  exec("EXEC SP_GRAVA 'ok'");
  EXPECT_EQ(errorOf([&] { exec("EXEC SP_FALHA 'falha'"); }), errc::kDatabase);
  // The failed procedure took back only its own writes; the transaction is still open.
  EXPECT_EQ(count("NOTA"), 2);
  // The rollback also removes SP_GRAVA's row, so a body that succeeds writes into the caller's
  // transaction.
  exec("ROLLBACK");
  EXPECT_EQ(count("NOTA"), 0);

  // The same call committed keeps its one row.
  exec("BEGIN");
  exec("EXEC SP_GRAVA 'ok'");
  exec("COMMIT");
  EXPECT_EQ(count("NOTA"), 1);
}

// Inside a unit of work, the unit takes a failed body back, with the whole call: the body runs
// without a savepoint of its own, and what it wrote before failing goes with the unit's rollback,
// as a writing unit or as a unit's savepoint in the caller's transaction.
TEST_F(SqliteDriver, InsideAUnitTheUnitTakesAFailedBodyBack) {
  procedure("SP_FALHA", "pNumero",
            "INSERT INTO NOTA (NUMERO) VALUES (:pNumero); INSERT INTO NOTA (NUMERO) VALUES (NULL)");
  drivers::Session& session = db_.connection().session();
  // A writing unit of work is open here. The failed body does not roll back by itself; the unit's
  // rollback removes 'antes' together with the body's first insert, leaving 0.
  session.begin(drivers::Access::Write, {});
  exec("INSERT INTO NOTA (NUMERO) VALUES ('antes')");
  EXPECT_EQ(errorOf([&] { exec("EXEC SP_FALHA 'falha'"); }), errc::kDatabase);
  session.rollback();
  EXPECT_EQ(count("NOTA"), 0);

  exec("BEGIN");
  exec("INSERT INTO NOTA (NUMERO) VALUES ('direto')");
  // Here the unit is a savepoint inside the caller's transaction. Going back to it removes the
  // body's write but keeps 'direto', and COMMIT keeps that single row.
  session.savepoint();
  EXPECT_EQ(errorOf([&] { exec("EXEC SP_FALHA 'falha'"); }), errc::kDatabase);
  session.rollbackToSavepoint();
  EXPECT_EQ(count("NOTA"), 1);
  exec("COMMIT");
  EXPECT_EQ(count("NOTA"), 1);
}

TEST_F(SqliteDriver, BodyNamingAnUnlistedParameterIsAnError) {
  // :pB is not in the list, so the message names both the procedure and pB.
  procedure("SP_ERRADO", "pA", "SELECT :pA AS a, :pB AS b");
  std::string message = databaseError([&] { exec("EXEC SP_ERRADO 1"); });
  EXPECT_TRUE(contains(message, "SP_ERRADO") && contains(message, "pB")) << message;
  // A positional placeholder in a body is refused as well.
  procedure("SP_POSICIONAL", "pA", "SELECT ?");
  EXPECT_FALSE(databaseError([&] { exec("EXEC SP_POSICIONAL 1"); }).empty());
}

TEST_F(SqliteDriver, CallProcedureBindsTypedParametersByName) {
  procedure("SP_VOLUME", "pProposta, pPeso",
            "SELECT :pProposta AS proposta, :pPeso AS peso, typeof(:pPeso) AS tipo");
  drivers::Session& session = db_.connection().session();
  // Names come with an @ or : prefix, blanks and other letter case, and in another order than the
  // list, yet they match by name. The int16_t value comes back as integer 3, and the adDouble
  // value as real.
  std::vector<drivers::TypedParameter> parameters = {
      {"@PPESO", adDouble, Variant(12.5)},
      {" :pProposta ", adInteger, Variant(std::int16_t{3})},
  };
  drivers::Answer a = session.callProcedure("sp_volume", parameters);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->rows.at(0), (std::vector<Variant>{3, 12.5, "real"}));

  // Missing, unknown and null parameters.
  std::string missing = databaseError([&] {
    // Leaving out pProposta fails, and the message names it in either spelling.
    session.callProcedure("SP_VOLUME", {{"@pPeso", adDouble, 1.0}});
  });
  EXPECT_TRUE(contains(missing, "PPROPOSTA") || contains(missing, "pProposta")) << missing;
  std::string unknown = databaseError([&] {
    // An extra name is refused, and the message quotes it as given, with its @.
    session.callProcedure(
        "SP_VOLUME",
        {{"@pPeso", adDouble, 1.0}, {"@pProposta", adInteger, 1}, {"@pOutro", adInteger, 1}});
  });
  EXPECT_TRUE(contains(unknown, "@pOutro")) << unknown;
  // Names without a prefix also match. Both Variant::null() and a default Variant bind as SQL
  // NULL, so typeof reports "null".
  drivers::Answer nulls = session.callProcedure(
      "SP_VOLUME", {{"pPeso", adDouble, Variant::null()}, {"pProposta", adInteger, Variant()}});
  EXPECT_EQ(nulls->rows.at(0), (std::vector<Variant>{Variant::null(), Variant::null(), "null"}));
}

// SQLite would store a NUL whole and then measure and compare the text only up to it (a
// 59-character seal would pass a limit of 20): a text with a NUL never reaches the database,
// in a command text or in a typed parameter.
TEST_F(SqliteDriver, ATextWithANulIsRefusedBeforeItIsSent) {
  // The body inserts before it selects, so a zero count at the end shows that none of the three
  // attempts wrote anything.
  procedure("SP_ECO", "pTexto", "INSERT INTO NOTA (NUMERO) VALUES (:pTexto); SELECT 1 AS ok;");
  // The length argument keeps the NUL byte; built from a plain C string, the text would stop at
  // it.
  const std::string nul("A\0B", 3);
  // The NUL goes once in plain SQL and once as an EXEC literal.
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
  // replaceBody changes only the body, and the next call already runs the new one with its new
  // columns.
  db_.replaceBody("SP_STATUS", "SELECT 10 AS retorno, 'falhou' AS Msg_Ret");
  drivers::Answer a = exec("EXEC SP_STATUS 5");
  EXPECT_EQ(a->columns, (std::vector<std::string>{"retorno", "Msg_Ret"}));
  EXPECT_EQ(a->rows.at(0), (std::vector<Variant>{10, "falhou"}));
  // A body with no SELECT answers nothing, even though it writes.
  db_.replaceBody("SP_STATUS", "UPDATE NOTA SET PESO = :pA");
  EXPECT_FALSE(exec("EXEC SP_STATUS 5"));
  // Parameters replaced as well; and back to the first body.
  db_.replaceProcedure("SP_STATUS", "pX, pY", "SELECT 0 AS retorno, :pA AS eco");
  // The body still reads :pA, which the new list pX, pY lacks, so the call fails. The list really
  // was replaced along with the body.
  EXPECT_FALSE(databaseError([&] { exec("EXEC SP_STATUS 5, 6"); }).empty());
  db_.replaceProcedure("SP_STATUS", "pA", "SELECT 0 AS retorno, :pA AS eco");
  EXPECT_EQ(exec("EXEC SP_STATUS 7")->rows.at(0), (std::vector<Variant>{0, 7}));
}

TEST_F(SqliteDriver, SchemaChangesReachCachedStatements) {
  // SELECT * gives 3 columns here: ID, NUMERO and PESO.
  procedure("SP_LE", "", "SELECT * FROM NOTA");
  EXPECT_EQ(exec("EXEC SP_LE")->columns.size(), 3u);
  // After the ALTER, the procedure's statement sees the added OBS column, giving 4.
  exec("ALTER TABLE NOTA ADD COLUMN OBS TEXT");
  EXPECT_EQ(exec("EXEC SP_LE")->columns.size(), 4u);
  exec("DROP TABLE NOTA");
  // With the table dropped, the call fails instead of using the old statement.
  EXPECT_TRUE(contains(databaseError([&] { exec("EXEC SP_LE"); }), "no such table"));
  exec("CREATE TABLE NOTA (ID INTEGER PRIMARY KEY)");
  // The table made again with one column gives a one-column answer.
  EXPECT_EQ(exec("EXEC SP_LE")->columns.size(), 1u);
}

}  // namespace
}  // namespace nfpa
