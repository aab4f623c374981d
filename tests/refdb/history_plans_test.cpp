// No statement of a stored procedure reads a table that grows with the terminal's history from
// end to end: what it reads of such a table it finds through an index, so that a call costs the
// same with a million declarations stored as on a fresh database. Each statement of each body
// is compiled as the engine compiles it, on a database holding history (analysed, as a
// terminal's maintenance leaves it) and on the demo alone (never analysed), and its program is
// read: a loop that starts at the first or last row of a growing table or of one of its indexes
// (Rewind, or Last with Prev) is a full scan, and so is the building of an automatic index,
// which reads the whole table first.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ado/ado.h"
#include "drivers/sqlite/functions.h"
#include "drivers/sqlite/handles.h"
#include "drivers/sqlite/memory_database.h"
#include "refdb/history_tables.h"
#include "refdb/refdb.h"

namespace nfpa {
namespace {

// A reference database in a named in-memory database, with `history` declarations on top of the
// demo data (none: the demo alone), and a plain handle on it.
class PlannedDatabase {
 public:
  PlannedDatabase(const std::string& name, std::int64_t history)
      : holder_(std::make_shared<Connection>(kSource + name)) {
    holder_->Open();
    refdb::build(*holder_, true);
    if (history > 0) refdb::loadHistory(*holder_, history);
    // A plain handle: the statements' own programs are read, without the code SQLite adds for
    // the foreign keys, which the indexes of the referencing columns serve.
    const std::string path = drivers::sqlite::acquireMemoryDatabase(name);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    raw_.emplace(db, name);  // closed, and the named database released, with the handle
    if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + path);
    drivers::sqlite::registerFunctions(db);
  }

  std::vector<std::string> scansOfGrowingTables() {
    // Root page -> the table it belongs to (a table's own, or one of its indexes').
    std::map<int, std::string> tableOfRoot;
    for (const auto& row : rows("SELECT rootpage, tbl_name FROM sqlite_schema WHERE rootpage > 0"))
      tableOfRoot[std::stoi(row[0])] = row[1];
    return eachStatement([&](const std::string& text) {
      std::vector<std::string> found;
      for (const std::string& table : scannedTables(text, tableOfRoot))
        if (test::growsWithHistory(table)) found.push_back("reads " + table + " whole");
      return found;
    });
  }

  // A subquery that the plan holds twice is run twice: SQLite copies an expression of a
  // subquery in FROM into the WHERE it moves down there, a check's CASE with every lookup in it.
  std::vector<std::string> subqueriesPlannedTwice() {
    return eachStatement([&](const std::string& text) {
      std::map<std::string, int> seen;
      std::vector<std::string> found;
      for (const auto& row : rows("EXPLAIN QUERY PLAN " + text)) {
        const std::string& detail = row[3];
        const auto at = detail.find("SUBQUERY ");
        if (at != std::string::npos && ++seen[detail.substr(at)] == 2)
          found.push_back("plans " + detail.substr(at) + " twice");
      }
      return found;
    });
  }

 private:
  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(db(), sql.c_str(), -1, &prepared, nullptr) != SQLITE_OK)
      throw std::runtime_error(sql + ": " + sqlite3_errmsg(db()));
    const drivers::sqlite::Statement st(prepared);
    std::vector<std::vector<std::string>> out;
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(st.get()); ++i)
        row.emplace_back(drivers::sqlite::columnText(st.get(), i));
      out.push_back(std::move(row));
    }
    return out;
  }

  // The tables a statement's program reads from end to end.
  std::set<std::string> scannedTables(const std::string& statement,
                                      const std::map<int, std::string>& tableOfRoot) {
    struct Op {
      std::string code;
      int p1, p2;
    };
    std::vector<Op> program;
    for (const auto& row : rows("EXPLAIN " + statement))
      program.push_back({row[1], std::stoi(row[2]), std::stoi(row[3])});
    std::map<int, std::string> cursorTable;  // cursor -> table read through it
    for (const Op& op : program)
      if ((op.code == "OpenRead" || op.code == "OpenWrite") && tableOfRoot.contains(op.p2))
        cursorTable[op.p1] = tableOfRoot.at(op.p2);
    std::set<int> backwards;
    for (const Op& op : program)
      if (op.code == "Prev") backwards.insert(op.p1);
    std::set<std::string> scanned;
    for (const Op& op : program)
      if (cursorTable.contains(op.p1) &&
          (op.code == "Rewind" || (op.code == "Last" && backwards.contains(op.p1))))
        scanned.insert(cursorTable[op.p1]);
    return scanned;
  }

  // What `check` finds in each statement of each stored body, one line each, with its plan.
  template <typename Check>
  std::vector<std::string> eachStatement(Check check) {
    std::vector<std::string> found;
    for (const auto& procedure : rows("SELECT NAME, BODY FROM STORED_PROCEDURES ORDER BY NAME")) {
      const std::string& body = procedure[1];
      const char* tail = body.c_str();
      for (int number = 1; *tail; ++number) {
        sqlite3_stmt* prepared = nullptr;
        const char* start = tail;
        if (sqlite3_prepare_v2(db(), tail, -1, &prepared, &tail) != SQLITE_OK)
          throw std::runtime_error(procedure[0] + ": " + sqlite3_errmsg(db()));
        if (!prepared) break;  // only blanks left
        const drivers::sqlite::Statement statement(prepared);
        const std::string text(start, tail);
        for (const std::string& what : check(text))
          found.push_back(procedure[0] + ", statement " + std::to_string(number) + ": " + what +
                          "\n" + plan(text));
      }
    }
    return found;
  }

  std::string plan(const std::string& statement) {
    std::string out;
    for (const auto& row : rows("EXPLAIN QUERY PLAN " + statement)) out += "    " + row[3] + "\n";
    return out;
  }

  static constexpr const char* kSource = "Provider=SQLite;Data Source=:memory:";

  sqlite3* db() const { return raw_->get(); }

  std::shared_ptr<Connection> holder_;  // keeps the named database
  std::optional<drivers::sqlite::Handle> raw_;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line;
  return out;
}

// A few thousand declarations make the planner's statistics a terminal's: what it would scan at
// a million it already scans here.
TEST(HistoryPlans, NoProcedureReadsAGrowingTableWholeOnADatabaseWithHistory) {
  PlannedDatabase database("history_plans_history", 3000);
  const std::vector<std::string> scans = database.scansOfGrowingTables();
  EXPECT_TRUE(scans.empty()) << scans.size() << " full scans:\n" << joined(scans);
}

TEST(HistoryPlans, NoProcedureReadsAGrowingTableWholeOnAFreshDatabase) {
  PlannedDatabase database("history_plans_demo", 0);
  const std::vector<std::string> scans = database.scansOfGrowingTables();
  EXPECT_TRUE(scans.empty()) << scans.size() << " full scans:\n" << joined(scans);
}

TEST(HistoryPlans, NoProcedureRunsASubqueryTwice) {
  PlannedDatabase database("history_plans_twice", 0);
  const std::vector<std::string> twice = database.subqueriesPlannedTwice();
  EXPECT_TRUE(twice.empty()) << twice.size() << " statements:\n" << joined(twice);
}

// The checks themselves: a statement that reads a growing table whole is found, one that seeks
// is not; a check whose CASE is copied into the WHERE is found, one kept whole by LIMIT is not.
TEST(HistoryPlans, FullScansAndDoubledSubqueriesAreFound) {
  PlannedDatabase database("history_plans_check", 0);
  // (The check runs over the stored bodies; a procedure of one scan and one search shows both.)
  Connection connection("Provider=SQLite;Data Source=:memory:history_plans_check");
  connection.Open();
  refdb::replaceBody(
      connection, "SP_512_CON_ITEM_NF_PA",
      "SELECT COUNT(*) FROM ITEM_NOTA_FISCAL WHERE MARCA = :nota_fiscal_id;\n"
      "SELECT COUNT(*) FROM ITEM_NOTA_FISCAL WHERE NOTA_FISCAL_ID = :nota_fiscal_id;");
  const std::vector<std::string> scans = database.scansOfGrowingTables();
  std::vector<std::string> ofProcedure;
  for (const std::string& scan : scans)
    if (scan.starts_with("SP_512_CON_ITEM_NF_PA,")) ofProcedure.push_back(scan);
  ASSERT_EQ(ofProcedure.size(), 1u) << joined(scans);
  EXPECT_TRUE(ofProcedure[0].starts_with(
      "SP_512_CON_ITEM_NF_PA, statement 1: reads ITEM_NOTA_FISCAL whole\n"))
      << ofProcedure[0];

  const std::string check =
      "SELECT v.M FROM (SELECT CASE WHEN EXISTS (SELECT 1 FROM NOTA_FISCAL nf WHERE "
      "nf.NOTA_FISCAL_ID = :nota_fiscal_id) THEN 'x' END AS M{}) v WHERE v.M IS NOT NULL;\n";
  refdb::replaceBody(
      connection, "SP_512_CON_ITEM_NF_PA",
      fmt::format(fmt::runtime(check), "") + fmt::format(fmt::runtime(check), " LIMIT 1"));
  std::vector<std::string> twice;
  for (const std::string& found : database.subqueriesPlannedTwice())
    if (found.starts_with("SP_512_CON_ITEM_NF_PA,")) twice.push_back(found);
  ASSERT_EQ(twice.size(), 1u) << joined(twice);
  EXPECT_TRUE(twice[0].starts_with("SP_512_CON_ITEM_NF_PA, statement 1: plans SUBQUERY 1 twice"))
      << twice[0];
}

}  // namespace
}  // namespace nfpa
