// Eight front ends registering at once on one database file (or one server database), each on
// its own connection. The long run (8 x 1,000) is the nfpa_load target.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "checkdigit/check_digit.h"
#include "platform/ado.h"
#include "support/fixture.h"
#include "support/load.h"
#include "support/server.h"

namespace nfpa {
namespace {

// The reference database with its demo data that the threads share: a database of the test's
// own on the test server, otherwise a file (removed afterwards).
class SharedDatabase {
 public:
  explicit SharedDatabase(const std::string& name)
      : file_(std::filesystem::temp_directory_path() /
              (name + "_" + std::to_string(::getpid()) + ".db")) {
    if (testing::server::configured()) server_.emplace();
    connectionString_ =
        server_ ? server_->connectionString() : load::createDatabase(file_.string());
  }
  ~SharedDatabase() {
    if (!server_) std::filesystem::remove(file_);
  }
  const std::string& connectionString() const { return connectionString_; }

 private:
  std::filesystem::path file_;
  std::optional<testing::Database> server_;
  std::string connectionString_;
};

TEST(ConcurrentRegistration, EightConnectionsOneFileNothingLostOrLocked) {
  testing::DecimalSeparator comma(',');  // the sample's decimals carry a comma
  const SharedDatabase db("nfpa_concurrency");
  const std::string& cs = db.connectionString();
  const load::Figures figures = load::registerConcurrently(cs, 8, 5);
  EXPECT_TRUE(figures.failures.empty())
      << figures.failures.size()
      << " failed, first: " << (figures.failures.empty() ? "" : figures.failures[0]);
  EXPECT_EQ(load::problems(cs, 40), std::vector<std::string>{});
}

// Procedures look up the id of the row they have just written by the values written. Several
// connections writing the same values at once must still each get the row they wrote: the
// engine serialises writing bodies (the embedded engine's write lock, the server's advisory
// lock), so no call finds another's row.
TEST(ConcurrentRegistration, SameValuesAtOnceEachCallFindsItsOwnRow) {
  const SharedDatabase db("nfpa_same_values");
  const std::string& cs = db.connectionString();
  constexpr int kThreads = 4, kCalls = 40;
  std::vector<std::vector<int>> ids(kThreads);
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      try {
        Connection c(cs);
        c.Open();
        for (int i = 0; i < kCalls; ++i) {
          drivers::Answer a = c.execute(
              "EXEC SP_512_INC_NF_DEST_PA 2, 1, 1, 'S', 4, 4, '053912345', '110042490114', 7, "
              "null, null");
          ids[t].push_back(toInt32(testing::valueOf(*a, "Docto_Transporte_ID")));
        }
      } catch (const std::exception& e) {
        errors[t] = e.what();
      }
    });
  for (std::thread& t : threads) t.join();
  std::set<int> distinct;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(errors[t], "");
    distinct.insert(ids[t].begin(), ids[t].end());
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kCalls));
  Connection check(cs);
  check.Open();
  drivers::Answer rows = check.execute(
      "SELECT COUNT(*) AS n FROM DOCTO_TRANSPORTE WHERE USUARIO_INTERNET_ID = 7 AND "
      "IE_DESTINATARIO = '053912345'");
  EXPECT_GE(toInt32(testing::valueOf(*rows, "n")), kThreads * kCalls);
  check.Close();
}

// The containers of a load run: one per thread and registration, all distinct over the whole
// range (no thread reuses another's, however many), each with a valid check digit; none of
// them is a sample's (MSCU) or the demo's. Beyond the range there is none.
TEST(LoadContainers, OnePerThreadAndRegistrationWithAValidCheckDigit) {
  std::set<std::string> seen;
  std::size_t made = 0;
  for (int t = 0; t < load::kMaxThreads; ++t) {
    for (int i : {0, 1, 9, 10, 99999, 100000, load::kMaxPerThread - 1}) {
      const std::string number = load::containerNumber(t, i);
      ++made;
      seen.insert(number);
      ASSERT_EQ(number.size(), 11u) << number;
      EXPECT_EQ(number[0], 'L') << number;
      EXPECT_EQ(number[3], 'U') << number;
      EXPECT_EQ(checkdigit::isoCheckDigit(number.substr(0, 10)), number[10] - '0') << number;
    }
  }
  EXPECT_EQ(seen.size(), made);
  // L, A, A, U count 23, 10, 10, 32: 23 + 2 * 10 + 4 * 10 + 8 * 32 = 339, 339 mod 11 = 9.
  EXPECT_EQ(load::containerNumber(0, 0), "LAAU0000009");
  EXPECT_EQ(load::containerNumber(675, 999999).substr(0, 10), "LZZU999999");
  for (auto [t, i] : {std::pair{-1, 0}, std::pair{load::kMaxThreads, 0}, std::pair{0, -1},
                      std::pair{0, load::kMaxPerThread}})
    EXPECT_THROW(load::containerNumber(t, i), std::out_of_range) << t << ", " << i;
}

}  // namespace
}  // namespace nfpa
