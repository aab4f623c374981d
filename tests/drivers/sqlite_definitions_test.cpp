// What the embedded engine keeps between commands: the procedures' definitions, dropped when
// another connection, another process or a rollback changes them, and kept across other
// connections' commits that leave them as they are; column names that follow the schema; and a
// statement cache that stays bounded.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "drivers/driver.h"
#include "drivers/sqlite_fixture.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "refdb/refdb.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::contains;
using test::Database;
using test::databaseError;
using test::errorOf;
using test::SqliteDriver;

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

// A database built by refdb keeps the procedures' version (refdb/sqlite.sql); one built before
// it does not, and keeps its definitions only until any other connection commits. Both see
// every change of a definition (true: with the version).
class SqliteDefinitionsKept : public SqliteDriver, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    SqliteDriver::SetUp();
    if (GetParam()) keepProceduresVersion();
  }
};

INSTANTIATE_TEST_SUITE_P(Databases, SqliteDefinitionsKept, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithVersion" : "WithoutVersion";
                         });

TEST_P(SqliteDefinitionsKept, DefinitionReplacedThroughAnotherConnectionTakesEffect) {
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

TEST_P(SqliteDefinitionsKept, DefinitionChangedInsideATransactionAndRolledBack) {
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

TEST_P(SqliteDefinitionsKept, TableOfProceduresDroppedAndMadeAgain) {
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

// A rollback that takes back changes of this connection's to other tables keeps the definitions
// (a refused call does not cost the next one a reading of its procedure); one that takes back a
// change of STORED_PROCEDURES or of the schema drops them. Another connection has replaced the
// body behind the version's back first: the old body answering shows the definition kept.
struct TakenBack {
  const char* name;
  std::vector<const char*> commands;  // run on the test's connection, "unit:" ones by its session
  const char* answer;
};

void PrintTo(const TakenBack& c, std::ostream* os) {
  *os << c.name;
}

class SqliteDefinitionsAfterRollback : public SqliteDriver,
                                       public testing::WithParamInterface<TakenBack> {
 protected:
  void SetUp() override {
    SqliteDriver::SetUp();
    keepProceduresVersion();
  }
};

const TakenBack kTakenBack[] = {
    {"Rollback", {"BEGIN", "INSERT INTO NOTA (NUMERO) VALUES ('x')", "ROLLBACK"}, "um5"},
    {"RollbackToSavepoint",
     {"BEGIN", "SAVEPOINT s", "INSERT INTO NOTA (NUMERO) VALUES ('x')", "ROLLBACK TO s", "COMMIT"},
     "um5"},
    {"UnitRolledBack",
     {"unit:begin", "INSERT INTO NOTA (NUMERO) VALUES ('x')", "unit:rollback"},
     "um5"},
    {"UnitSavepointRolledBack",
     {"BEGIN", "unit:savepoint", "INSERT INTO NOTA (NUMERO) VALUES ('x')", "unit:rollbackTo",
      "ROLLBACK"},
     "um5"},
    {"SchemaChangeRolledBack",
     {"BEGIN", "CREATE INDEX NOTA_NUMERO ON NOTA (NUMERO)", "ROLLBACK"},
     "dois5"},
    {"ProcedureWrittenAndRolledBack",
     {"BEGIN", "INSERT INTO STORED_PROCEDURES VALUES ('SP_OUTRO', NULL, 'SELECT 1')", "ROLLBACK"},
     "dois5"},
};

INSTANTIATE_TEST_SUITE_P(Ends, SqliteDefinitionsAfterRollback, testing::ValuesIn(kTakenBack),
                         [](const testing::TestParamInfo<TakenBack>& info) {
                           return std::string(info.param.name);
                         });

TEST_P(SqliteDefinitionsAfterRollback, ReadAgainOnlyWhenAProcedureOrTheSchemaWasTakenBack) {
  procedure("SP_ALVO", "pA", "SELECT 'um' || :pA");
  drivers::Session& mine = db_.connection().session();
  EXPECT_EQ(alvo(mine), "um5");
  Connection other(db_.connectionString());
  other.Open();
  other.execute(
      "BEGIN; UPDATE STORED_PROCEDURES SET BODY = 'SELECT ''dois'' || :pA'; "
      "UPDATE STORED_PROCEDURES_VERSION SET VERSION = VERSION - 1; COMMIT");
  EXPECT_EQ(alvo(mine), "um5");
  for (const std::string command : GetParam().commands) {
    if (command == "unit:begin")
      mine.begin(drivers::Access::Write, {});
    else if (command == "unit:rollback")
      mine.rollback();
    else if (command == "unit:savepoint")
      mine.savepoint();
    else if (command == "unit:rollbackTo")
      mine.rollbackToSavepoint();
    else
      exec(command);
  }
  EXPECT_EQ(alvo(mine), GetParam().answer);
}

// A change of this connection's own that it takes back moves the version and then moves it
// back: another connection's change that brings it to the same value again still counts.
TEST_P(SqliteDefinitionsKept, ChangeTakenBackHidesNoChangeOfAnotherConnection) {
  procedure("SP_ALVO", "pA", "SELECT 'um' || :pA");
  drivers::Session& mine = db_.connection().session();
  EXPECT_EQ(alvo(mine), "um5");
  Connection other(db_.connectionString());
  other.Open();
  other.execute("INSERT INTO NOTA (NUMERO) VALUES ('outra')");

  // The transaction's snapshot follows that commit: the first call in it asks the version,
  // which holds the change not yet committed.
  exec("BEGIN");
  db_.replaceBody("SP_ALVO", "SELECT 'dois' || :pA");
  EXPECT_EQ(alvo(mine), "dois5");
  exec("ROLLBACK");
  EXPECT_EQ(alvo(mine), "um5");

  refdb::replaceBody(other, "SP_ALVO", "SELECT 'tres' || :pA");
  EXPECT_EQ(alvo(mine), "tres5");
}

// What another connection commits after this one has read SP_ALVO, and which body answers
// next. Some commits change the body behind the version's back (they set it where it was):
// the old body answering shows the definition kept, the new one that it was read again.
struct OtherCommit {
  const char* name;
  bool versioned;      // the database keeps the procedures' version
  const char* commit;  // what the other connection commits
  const char* answer;  // SP_ALVO's answer afterwards
};

void PrintTo(const OtherCommit& c, std::ostream* os) {
  *os << c.name;
}

class SqliteDefinitionsAfterOtherCommit : public SqliteDriver,
                                          public testing::WithParamInterface<OtherCommit> {
 protected:
  void SetUp() override {
    SqliteDriver::SetUp();
    if (GetParam().versioned) keepProceduresVersion();
  }
};

const OtherCommit kOtherCommits[] = {
    // A commit to another table leaves the definitions kept.
    {"RowElsewhere", true,
     "BEGIN; INSERT INTO NOTA (NUMERO) VALUES ('outra'); UPDATE STORED_PROCEDURES SET BODY = "
     "'SELECT ''dois'' || :pA'; UPDATE STORED_PROCEDURES_VERSION SET VERSION = VERSION - 1; "
     "COMMIT",
     "um5"},
    // Without the version every commit counts as a change.
    {"RowElsewhereWithoutVersion", false,
     "BEGIN; INSERT INTO NOTA (NUMERO) VALUES ('outra'); UPDATE STORED_PROCEDURES SET BODY = "
     "'SELECT ''dois'' || :pA'; COMMIT",
     "dois5"},
    // No version to read, or a schema changed since it was read: a change.
    {"VersionRowGone", true,
     "BEGIN; UPDATE STORED_PROCEDURES SET BODY = 'SELECT ''dois'' || :pA'; "
     "DELETE FROM STORED_PROCEDURES_VERSION; COMMIT",
     "dois5"},
    {"TriggerDropped", true,
     "BEGIN; DROP TRIGGER STORED_PROCEDURES_UPDATED; UPDATE STORED_PROCEDURES SET BODY = "
     "'SELECT ''dois'' || :pA'; COMMIT",
     "dois5"},
    {"TableMadeAnew", true,
     "BEGIN; DROP TABLE STORED_PROCEDURES; CREATE TABLE STORED_PROCEDURES (NAME TEXT PRIMARY KEY, "
     "PARAMETERS TEXT, BODY TEXT); INSERT INTO STORED_PROCEDURES VALUES ('SP_ALVO', 'pA', "
     "'SELECT ''dois'' || :pA'); COMMIT",
     "dois5"},
    {"IndexCreated", true,
     "BEGIN; CREATE INDEX NOTA_NUMERO ON NOTA (NUMERO); UPDATE STORED_PROCEDURES SET BODY = "
     "'SELECT ''dois'' || :pA'; UPDATE STORED_PROCEDURES_VERSION SET VERSION = VERSION - 1; "
     "COMMIT",
     "dois5"},
};

INSTANTIATE_TEST_SUITE_P(Commits, SqliteDefinitionsAfterOtherCommit,
                         testing::ValuesIn(kOtherCommits),
                         [](const testing::TestParamInfo<OtherCommit>& info) {
                           return std::string(info.param.name);
                         });

TEST_P(SqliteDefinitionsAfterOtherCommit, ReadAgainOnlyWhenTheProceduresMayHaveChanged) {
  procedure("SP_ALVO", "pA", "SELECT 'um' || :pA");
  drivers::Session& mine = db_.connection().session();
  EXPECT_EQ(alvo(mine), "um5");
  Connection other(db_.connectionString());
  other.Open();
  other.execute(GetParam().commit);
  EXPECT_EQ(alvo(mine), GetParam().answer);
  EXPECT_EQ(alvo(mine), GetParam().answer);

  // Whatever came before, a body replaced through another connection answers at the next call,
  // each time; on a table made anew without the triggers, too.
  for (const char* body : {"tres", "quatro"}) {
    refdb::replaceBody(other, "SP_ALVO", fmt::format("SELECT '{}' || :pA", body));
    EXPECT_EQ(alvo(mine), fmt::format("{}5", body));
    other.execute("INSERT INTO NOTA (NUMERO) VALUES ('mais uma')");
    EXPECT_EQ(alvo(mine), fmt::format("{}5", body));
  }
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

}  // namespace
}  // namespace nfpa
