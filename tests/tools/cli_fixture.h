// The nfpa tool run in the test process (cli::run), and the suite of its tests, which share one
// demo database file built through the tool itself.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "json/variant.h"
#include "platform/variant.h"

namespace nfpa::test {

inline const std::string kNoDatabase = "nfpa: no database: give --db FILE or --connection STRING";

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

inline ToolRun nfpaTool(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = cli::run(args, in, out, err);
  return {status, out.str(), err.str()};
}

// One demo database file for the suite, built through the tool itself.
class CliTest : public testing::Test {
 protected:
  using ordered_json = nlohmann::ordered_json;

  static void SetUpTestSuite() {
    namespace fs = std::filesystem;
    dir_ =
        new fs::path(fs::temp_directory_path() / ("nfpa_cli_test_" + std::to_string(::getpid())));
    fs::remove_all(*dir_);
    fs::create_directories(*dir_);
    const ToolRun init = nfpaTool({"init", "--db", db(), "--demo"});
    ASSERT_EQ(init.status, 0) << init.err;
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
    dir_ = nullptr;
  }
  static std::string db() { return (*dir_ / "demo.db").string(); }
  static std::string connectionString() { return "Provider=SQLite;Data Source=" + db(); }

  static ToolRun call(const std::string& method, const std::string& input,
                      std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"call",      method,      "--db",   db(),
                                     "--dialect", "SQLSERVER", "--user", "7"};
    args.insert(args.end(), extra.begin(), extra.end());
    return nfpaTool(args, input);
  }

  // The parameters of a call's output, decoded.
  static std::vector<Variant> params(const ToolRun& run) {
    const ordered_json output = ordered_json::parse(run.out);
    std::vector<Variant> values;
    for (const auto& [name, value] : output.at("params").items())
      values.push_back(json::decode(value, name));
    return values;
  }

  inline static std::filesystem::path* dir_ = nullptr;
};

}  // namespace nfpa::test
