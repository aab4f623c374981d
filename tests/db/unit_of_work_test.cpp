// The unit of work of a method call against a real embedded database: it opens at the first
// command its thread sends while it lasts, on whichever connection, never for the log's own
// rows, and a refused opening fails that command only.
#include "db/unit_of_work.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/log.h"
#include "platform/errors.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::Database;

std::shared_ptr<Connection> opened(const std::string& connectionString) {
  auto connection = std::make_shared<Connection>(connectionString);
  connection->Open();
  return connection;
}

std::vector<std::string> loggedTexts(Database& db) {
  std::vector<std::string> texts;
  for (const auto& row : db.logRows().rows) texts.push_back(Database::loggedText(row));
  return texts;
}

TEST(UnitOpening, NothingOpensBeforeTheFirstCommand) {
  Database db;
  drivers::Session& session = db.connection().session();
  {
    UnitOfWork unit(asConnection(db.variant()), drivers::Access::Write);
    EXPECT_FALSE(session.inTransaction());
    db.exec("UPDATE PESSOA SET NOME = 'NOVO NOME' WHERE PESSOA_ID = 3");
    EXPECT_TRUE(session.inTransaction());
    // Taken back with the unit.
  }
  EXPECT_FALSE(session.inTransaction());
  EXPECT_EQ(test::countOf(db, "PESSOA WHERE NOME = 'NOVO NOME'"), 0);
}

// A call's check may read on a connection of its own: its command opens the call's unit on the
// call's connection first, so that the read comes after the write lock is taken.
TEST(UnitOpening, ACommandOnAnotherConnectionOfTheThreadOpensIt) {
  Database db;
  const std::shared_ptr<Connection> second = opened(db.connectionString());
  UnitOfWork unit(asConnection(db.variant()), drivers::Access::Write);
  EXPECT_FALSE(db.connection().session().inTransaction());
  second->execute("SELECT COUNT(*) FROM PESSOA");
  EXPECT_TRUE(db.connection().session().inTransaction());
  EXPECT_FALSE(second->session().inTransaction());
  unit.rollback();
  EXPECT_FALSE(db.connection().session().inTransaction());
}

// A log row for the unit's connection waits for the unit's end; one for another connection is
// written at once. Neither opens the unit, which, never opened, ends with nothing to commit.
TEST(UnitOpening, TheLogsRowsOpenNothing) {
  Database db;
  const Variant elsewhere(std::static_pointer_cast<Object>(opened(db.connectionString())));
  const Variant dialect("SQLSERVER"), user(7), type(1);
  {
    UnitOfWork unit(asConnection(db.variant()), drivers::Access::Write);
    gGrava_Log_Msg(dialect, db.variant(), user, type, Variant("depois da unidade"), &unit);
    gGrava_Log_Msg(dialect, elsewhere, user, type, Variant("agora"), &unit);
    EXPECT_FALSE(db.connection().session().inTransaction());
    EXPECT_FALSE(asConnection(elsewhere)->session().inTransaction());
    unit.commit();
  }
  EXPECT_EQ(loggedTexts(db), (std::vector<std::string>{"agora", "depois da unidade"}));
}

// A method's frame holds its unit in a scope of its own, inside its caller's: a unit that ends
// while one begun after it lasts is a fault of the code, which a debug build stops at.
TEST(UnitOpeningDeathTest, UnitsEndInTheReverseOrderOfTheirBeginning) {
#ifdef NDEBUG
  GTEST_SKIP() << "a check of debug builds";
#else
  Database db;
  EXPECT_DEATH(
      {
        auto outer =
            std::make_unique<UnitOfWork>(asConnection(db.variant()), drivers::Access::Read);
        UnitOfWork inner(asConnection(db.variant()), drivers::Access::Read);
        outer->rollback();
      },
      "innermost == this");
#endif
}

// While another writer holds the write lock, the first command fails with the engine's refusal
// and runs no statement; the next one tries again, and opens the unit once the lock is free.
TEST(UnitOpening, ARefusedOpeningFailsTheCommandAndTheNextTriesAgain) {
  Database db;
  const std::shared_ptr<Connection> impatient = opened(db.connectionString() + ";Busy Timeout=50;");
  Connection other(db.connectionString());
  other.Open();
  other.BeginTrans();
  UnitOfWork unit(impatient, drivers::Access::Write);
  std::string refusal;
  try {
    impatient->execute("UPDATE PESSOA SET NOME = 'RECUSADO' WHERE PESSOA_ID = 3");
  } catch (const Error& e) {
    refusal = e.what();
  }
  EXPECT_NE(refusal.find("database is locked"), std::string::npos) << refusal;
  EXPECT_FALSE(impatient->session().inTransaction());
  other.RollbackTrans();
  impatient->execute("UPDATE PESSOA SET NOME = 'ACEITO' WHERE PESSOA_ID = 3");
  EXPECT_TRUE(impatient->session().inTransaction());
  unit.commit();
  EXPECT_EQ(test::countOf(db, "PESSOA WHERE NOME = 'ACEITO'"), 1);
  EXPECT_EQ(test::countOf(db, "PESSOA WHERE NOME = 'RECUSADO'"), 0);
}

}  // namespace
}  // namespace nfpa
