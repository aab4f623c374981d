// The component's decimal separator in the tool: the option, and the environment's numeric
// locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "tools/cli_fixture.h"

namespace nfpa {
namespace {

using testing::CliTest;
using testing::nfpaTool;
using testing::ToolRun;
namespace fs = std::filesystem;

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

// A locale whose decimal separator is a comma, and the LOCPATH to find it (empty: the system's
// own). pt_BR.UTF-8 when the system has it, else compiled into `folder` with localedef; nullopt
// when neither is possible.
std::optional<std::pair<std::string, std::string>> commaLocale(const fs::path& folder) {
  auto hasComma = [](const char* name) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    bool comma = false;
    if (std::setlocale(LC_NUMERIC, name)) comma = std::localeconv()->decimal_point[0] == ',';
    std::setlocale(LC_NUMERIC, saved.c_str());
    return comma;
  };
  if (hasComma("pt_BR.UTF-8")) return std::pair<std::string, std::string>("pt_BR.UTF-8", "");
  fs::create_directories(folder);
  const std::string command =
      "localedef -i pt_BR -f UTF-8 '" + (folder / "pt_BR.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  const Environment path{{"LOCPATH", folder.c_str()}};
  if (!hasComma("pt_BR.UTF-8")) return std::nullopt;
  return std::pair<std::string, std::string>("pt_BR.UTF-8", folder.string());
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
  const auto locale = commaLocale(*dir_ / "locales");
  if (!locale) GTEST_SKIP() << "no pt_BR locale and no localedef to make one";
  const char* comma = locale->first.c_str();
  const char* locpath = locale->second.empty() ? nullptr : locale->second.c_str();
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
    const Environment environment{
        {"LOCPATH", locpath}, {"LC_ALL", c.all}, {"LC_NUMERIC", c.numeric}, {"LANG", c.lang}};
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
