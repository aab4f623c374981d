// On PostgreSQL as on the embedded engine (history_plans_test.cpp), no statement of a
// procedure's function reads a growing table whole. Each statement of each body, as the
// server's function runs it (the server's own body where there is one, its parameters
// positional and of the function's types), is prepared and explained in its generic plan with
// sequential scans turned off: the planner then reads a table whole only where no index can
// serve, whatever the size of the table, so a plan with a sequential scan of a growing table
// names a missing index. The database holds some history, analysed. The suite's name starts
// with "Server": it runs in the suite's pass on the test server (support/server.h).
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "drivers/driver.h"
#include "platform/text.h"
#include "refdb/history_tables.h"
#include "refdb/refdb.h"
#include "support/fixture.h"
#include "support/server.h"

namespace nfpa::test {
namespace {

// The body the server runs for a procedure: its own where it has one.
std::string serverBody(const refdb::ProcedureSource& shared) {
  const std::string own = "procedures/postgresql/" + shared.name + ".sql";
  for (const refdb::EmbeddedFile& f : refdb::embeddedFiles())
    if (f.name == own) return refdb::parseProcedure(f.contents).body;
  return shared.body;
}

class ServerHistoryPlans : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server::configured()) << "NFPA_TEST_SERVER names no server";
    db_ = std::make_unique<Database>(Database::Demo);
    ASSERT_TRUE(db_->onServer());
    refdb::loadHistory(db_->connection(), 2000);
    session_ = drivers::connect(db_->connectionString());
  }

  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    drivers::Answer a = session_->execute(sql);
    std::vector<std::vector<std::string>> out;
    if (!a) return out;
    for (const auto& row : a->rows) {
      std::vector<std::string> texts;
      for (const Variant& v : row) texts.push_back(v.isNull() ? std::string() : toText(v));
      out.push_back(std::move(texts));
    }
    return out;
  }

  // "procedure, statement n: reads TABLE whole" and the plan, for every such statement.
  std::vector<std::string> scansOfGrowingTables() {
    session_->execute("SET plan_cache_mode = force_generic_plan");
    session_->execute("SET enable_seqscan = off");
    std::vector<std::string> found;
    for (const refdb::ProcedureSource& p : refdb::procedures()) {
      const auto signature = rows(
          "SELECT COALESCE(string_agg(format_type(t, NULL), ', ' ORDER BY n), '') "
          "FROM pg_proc f, unnest(f.proargtypes) WITH ORDINALITY AS a(t, n) "
          "WHERE f.proname = lower(" +
          text::quoted(p.name) + ") GROUP BY f.oid");
      const std::string types = signature.empty() ? std::string() : signature[0][0];
      const auto statements =
          rows("SELECT nfpa_positional(s, nfpa_parameter_names(" + text::quoted(p.parameters) +
               ")) FROM unnest(nfpa_split_statements(" + text::quoted(serverBody(p)) +
               ")) WITH ORDINALITY AS u(s, n) ORDER BY n");
      const std::size_t count = types.empty() ? 0 : text::splitList(types, ',').size();
      std::string nulls;
      for (std::size_t k = 0; k < count; ++k) nulls += k ? ", NULL" : "NULL";
      for (std::size_t i = 0; i < statements.size(); ++i) {
        session_->execute("PREPARE nfpa_plan" + (types.empty() ? "" : " (" + types + ")") + " AS " +
                          statements[i][0]);
        std::string plan;
        for (const auto& line :
             rows("EXPLAIN EXECUTE nfpa_plan" + (nulls.empty() ? "" : "(" + nulls + ")")))
          plan += "    " + line[0] + "\n";
        session_->execute("DEALLOCATE nfpa_plan");
        std::set<std::string> scanned;
        for (std::size_t at = plan.find("Seq Scan on "); at != std::string::npos;
             at = plan.find("Seq Scan on ", at + 1)) {
          const std::size_t start = at + 12, end = plan.find_first_of(" \n", start);
          scanned.insert(plan.substr(start, end - start));
        }
        for (const std::string& table : scanned)
          if (growsWithHistory(table))
            found.push_back(p.name + ", statement " + std::to_string(i + 1) + ": reads " + table +
                            " whole\n" + plan);
      }
    }
    return found;
  }

  std::unique_ptr<Database> db_;
  std::unique_ptr<drivers::Session> session_;
};

TEST_F(ServerHistoryPlans, NoFunctionReadsAGrowingTableWhole) {
  const std::vector<std::string> scans = scansOfGrowingTables();
  std::string all;
  for (const std::string& s : scans) all += s;
  EXPECT_TRUE(scans.empty()) << scans.size() << " full scans:\n" << all;
}

}  // namespace
}  // namespace nfpa::test
