// The embedded engine's databases: named and private in-memory databases, files created only
// when asked, write-ahead logging, and a writer waiting for another's lock.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// Connections opened and closed on several threads at once: one named database that a
// connection keeps open takes every thread's rows, and each thread's own named database is new
// and empty every time it is opened again after its last connection closed.
TEST(SqliteOpen, NamedInMemoryDatabasesOpenAndCloseOnManyThreads) {
  constexpr int kThreads = 4, kRounds = 20;
  const std::string shared = "Provider=SQLite;Data Source=:memory:sqlite_open_threads";
  std::unique_ptr<drivers::Session> keeper = drivers::connect(shared);
  keeper->execute("CREATE TABLE T (N INTEGER)");
  std::atomic<int> fresh{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const std::string own =
          "Provider=SQLite;Data Source=:memory:sqlite_open_threads_" + std::to_string(t);
      for (int i = 0; i < kRounds; ++i) {
        drivers::connect(shared)->execute("INSERT INTO T (N) VALUES (" + std::to_string(i) + ")");
        std::unique_ptr<drivers::Session> session = drivers::connect(own);
        if (session->execute("SELECT COUNT(*) FROM sqlite_master")->rows.at(0).at(0) == Variant(0))
          ++fresh;
        session->execute("CREATE TABLE MINE (N INTEGER)");
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(keeper->execute("SELECT COUNT(*) FROM T")->rows.at(0).at(0),
            Variant(kThreads * kRounds));
  EXPECT_EQ(fresh, kThreads * kRounds);
}

TEST(SqliteOpen, PrivateInMemoryDatabasesAreSeparate) {
  const std::string cs = "Provider=SQLite;Data Source=:memory:";
  Connection a(cs), b(cs);
  a.Open();
  b.Open();
  a.execute("CREATE TABLE T (A)");
  EXPECT_EQ(errorOf([&] { b.execute("SELECT A FROM T"); }), errc::kDatabase);
}

// SQLite keeps no count of the memory it holds, which nothing reads and which would take a lock
// of the whole process at every allocation: the first connection switches it off, before SQLite
// initialises, and the count stays at zero however much SQLite holds.
TEST(SqliteOpen, SqliteCountsNoMemory) {
  Database db(Database::Demo);
  EXPECT_FALSE(db.query("SELECT * FROM STORED_PROCEDURES").rows.empty());
  EXPECT_EQ(sqlite3_memory_used(), 0);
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
class SqliteFile : public testing::Test {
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

}  // namespace
}  // namespace nfpa
