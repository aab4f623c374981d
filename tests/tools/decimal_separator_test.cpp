// The component's decimal separator in the tool: the option, and the environment's numeric
// locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "tools/cli_fixture.h"

namespace nfpa {
namespace {

using test::CliTest;
using test::nfpaTool;
using test::ToolRun;

// Sets environment variables (nullptr: unsets them) for the life of the guard.
class Environment {
 public:
  Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      set(name, value);
    }
  }
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      set(it->first, it->second ? it->second->c_str() : nullptr);
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  static void set(const char* name, const char* value) {
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The separator the component used in a call: the shipper's state registration 2.5 (a double)
// goes to the database as a text literal written with it.
char separatorUsed(const ToolRun& run) {
  if (run.err.find("'2,5'") != std::string::npos) return ',';
  if (run.err.find("'2.5'") != std::string::npos) return '.';
  return '?';
}

const char* const kSeparatorInput =
    R"({"INvntSolicit_Embarque_Container_ID": 1, "IOvntIE_Emb": 2.5})";

// The locale of the environment cases, whose decimal separator is a comma; scripts/bootstrap.sh
// generates it once when the system lacks it.
constexpr const char* kCommaLocale = "pt_BR.UTF-8";

bool hasCommaLocale() {
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  bool comma = false;
  if (std::setlocale(LC_NUMERIC, kCommaLocale)) comma = std::localeconv()->decimal_point[0] == ',';
  std::setlocale(LC_NUMERIC, saved.c_str());
  return comma;
}

TEST_F(CliTest, DecimalSeparatorOption) {
  const Environment c{{"LC_ALL", "C"}};
  const struct {
    std::vector<std::string> flags;
    char separator;
  } cases[] = {
      {{}, '.'},
      {{"--decimal-separator", ","}, ','},
      {{"--decimal-separator", "."}, '.'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.separator);
    std::vector<std::string> flags = {"--trace"};
    flags.insert(flags.end(), c.flags.begin(), c.flags.end());
    const ToolRun run = call("gConsulta_NF_PA", kSeparatorInput, flags);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(separatorUsed(run), c.separator) << run.err;
    // The process keeps its own setting afterwards.
    EXPECT_EQ(text::decimalSeparatorOverride(), std::nullopt);
  }
  const ToolRun bad = call("gConsulta_NF_PA", kSeparatorInput, {"--decimal-separator", ";"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--decimal-separator"), std::string::npos) << bad.err;
  EXPECT_EQ(nfpaTool({"demo", "--decimal-separator", ","}).status, 0);
}

TEST_F(CliTest, DecimalSeparatorFromTheEnvironment) {
  if (!hasCommaLocale())
    GTEST_SKIP() << "no locale " << kCommaLocale << " (scripts/bootstrap.sh generates it)";
  const char* comma = kCommaLocale;
  const struct {
    const char *all, *numeric, *lang;
    std::vector<std::string> flags;
    char separator;
  } cases[] = {
      {nullptr, nullptr, nullptr, {}, '.'},
      {comma, nullptr, nullptr, {}, ','},
      {nullptr, comma, "C", {}, ','},
      {nullptr, nullptr, comma, {}, ','},
      {"C", comma, comma, {}, '.'},                                  // LC_ALL first
      {nullptr, "C", comma, {}, '.'},                                // then LC_NUMERIC, then LANG
      {comma, nullptr, nullptr, {"--decimal-separator", "."}, '.'},  // the option wins
      {"C", nullptr, nullptr, {"--decimal-separator", ","}, ','},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("LC_ALL=") + (c.all ? c.all : "") +
                 " LC_NUMERIC=" + (c.numeric ? c.numeric : "") + " LANG=" + (c.lang ? c.lang : "") +
                 (c.flags.empty() ? "" : " " + c.flags[1]));
    const Environment environment{{"LC_ALL", c.all}, {"LC_NUMERIC", c.numeric}, {"LANG", c.lang}};
    std::vector<std::string> flags = {"--trace"};
    flags.insert(flags.end(), c.flags.begin(), c.flags.end());
    const ToolRun run = call("gConsulta_NF_PA", kSeparatorInput, flags);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(separatorUsed(run), c.separator) << run.err;
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "C");
    EXPECT_EQ(text::decimalSeparatorOverride(), std::nullopt);
  }
}

}  // namespace
}  // namespace nfpa
