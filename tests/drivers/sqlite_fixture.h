// What the embedded engine's tests share: the message of a database error, and an empty
// database with STORED_PROCEDURES and a table for procedures to write into.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "drivers/driver.h"
#include "platform/errors.h"
#include "platform/variant.h"
#include "refdb/refdb.h"
#include "support/fixture.h"

namespace nfpa::test {

// The message of the database error f raises ("" when it raises none).
inline std::string databaseError(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), errc::kDatabase) << e.what();
    return e.what();
  }
  return {};
}

inline bool contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// An empty database with STORED_PROCEDURES and a table for procedures to write into.
class SqliteDriver : public testing::Test {
 protected:
  void SetUp() override {
    db_.exec("CREATE TABLE STORED_PROCEDURES (NAME TEXT PRIMARY KEY, PARAMETERS TEXT, BODY TEXT)");
    db_.exec("CREATE TABLE NOTA (ID INTEGER PRIMARY KEY, NUMERO TEXT NOT NULL, PESO REAL)");
    db_.clearTrace();
  }

  // The version of the procedures that a database built by refdb keeps (refdb/sqlite.sql),
  // which the database made by SetUp lacks, as one built before it does.
  void keepProceduresVersion() {
    db_.exec(std::string(refdb::fileContents("sqlite.sql")));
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

}  // namespace nfpa::test
