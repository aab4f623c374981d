// The embedded engine: plain SQL, the values it answers, GETDATE() and TO_DATE(), and the trace
// of command texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ado/ado.h"
#include "drivers/driver.h"
#include "drivers/sqlite_fixture.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::contains;
using test::Database;
using test::databaseError;
using test::errorOf;
using test::SqliteDriver;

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
  test::FixedClock clock(DateTime{2026, 3, 3, 14, 5, 9});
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
    test::FixedClock clock(DateTime{2026, 1, 1, 0, 0, 0});
    EXPECT_EQ(exec("SELECT GETDATE()")->rows[0][0], Variant("2026-01-01 00:00:00"));
  }
  {
    test::FixedClock clock(DateTime{2027, 12, 31, 23, 59, 59});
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

// ---- Trace -----------------------------------------------------------------------------------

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
