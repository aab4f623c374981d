// Eight front ends registering at once on one database file (or one server database), each on
// its own connection. The long run (8 x 1,000) is the nfpa_load target.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "support/fixture.h"
#include "support/load.h"
#include "support/server.h"

namespace nfpa {
namespace {

TEST(ConcurrentRegistration, EightConnectionsOneFileNothingLostOrLocked) {
  testing::DecimalSeparator comma(',');  // the sample's decimals carry a comma
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("nfpa_concurrency_" + std::to_string(::getpid()) + ".db");
  // On the test server, a database of the test's own; otherwise a file.
  std::optional<testing::Database> server;
  if (testing::server::configured()) server.emplace();
  const std::string cs = server ? server->connectionString() : load::createDatabase(file.string());
  const load::Figures figures = load::registerConcurrently(cs, 8, 5);
  EXPECT_TRUE(figures.failures.empty())
      << figures.failures.size()
      << " failed, first: " << (figures.failures.empty() ? "" : figures.failures[0]);
  EXPECT_EQ(load::problems(cs, 40), std::vector<std::string>{});
  if (!server) std::filesystem::remove(file);
}

}  // namespace
}  // namespace nfpa
