// The command line of the tool: exit statuses and messages of every command, help.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "nfpa/version.h"
#include "tools/cli_fixture.h"

namespace nfpa {
namespace {

using testing::CliTest;
using testing::kNoDatabase;
using testing::nfpaTool;
using testing::ToolRun;

TEST_F(CliTest, ExitStatusAndMessages) {
  const std::string missing = (*dir_ / "missing.db").string();
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string message;  // a part of standard error
  } cases[] = {
      {"method returned 0",
       {"call", "gConsulta_Endereco_Pessoa_Emb", "--db", db()},
       R"({"INvntBooking_ID": 1})",
       0,
       ""},
      {"method returned 10",
       {"call", "gConsulta_NF_PA", "--db", db()},
       R"({"INvntSolicit_Embarque_Container_ID": 0})",
       1,
       ""},
      {"unknown method",
       {"call", "gConsulta_Tudo", "--db", db()},
       "{}",
       2,
       "unknown method \"gConsulta_Tudo\""},
      {"unknown parameter",
       {"call", "gConsulta_NF_PA", "--db", db()},
       R"({"INvntSolicitacao_ID": 1})",
       2,
       "unknown parameter \"INvntSolicitacao_ID\""},
      {"parameter name of another spelling",
       {"call", "gConsulta_NF_PA", "--db", db()},
       R"({"invntsolicit_embarque_container_id": 1})",
       2,
       "unknown parameter"},
      {"malformed JSON",
       {"call", "gConsulta_NF_PA", "--db", db()},
       R"({"INvntSolicit_Embarque_Container_ID": )",
       2,
       "malformed JSON"},
      {"no input", {"call", "gConsulta_NF_PA", "--db", db()}, "", 2, "malformed JSON"},
      {"two objects", {"call", "gConsulta_NF_PA", "--db", db()}, "{} {}", 2, "malformed JSON"},
      {"not an object", {"call", "gConsulta_NF_PA", "--db", db()}, "[1]", 2, "one JSON object"},
      {"bad value",
       {"call", "gGrava_Item_NF_PA", "--db", db()},
       R"({"mtzItem_NF": [[1], []]})",
       2,
       "parameter mtzItem_NF: ragged array"},
      {"connection that cannot be opened",
       {"call", "gConsulta_NF_PA", "--db", missing},
       "{}",
       2,
       "cannot open connection"},
      {"no database", {"call", "gConsulta_NF_PA"}, "{}", 2, kNoDatabase},
      {"missing database file",
       {"call", "gConsulta_NF_PA", "--db", missing},
       "{}",
       2,
       missing + " does not exist"},
      {"missing database file names init",
       {"call", "gConsulta_NF_PA", "--db", missing},
       "{}",
       2,
       "nfpa init --db " + missing},
      {"missing database file in a connection string",
       {"call", "gConsulta_NF_PA", "--connection", "Provider=SQLite;Data Source=" + missing},
       "{}",
       2,
       "nfpa init --db " + missing},
      {"database that is a directory",
       {"call", "gConsulta_NF_PA", "--db", dir_->string()},
       "{}",
       2,
       "is a directory"},
      {"connection string in the JSON that cannot be opened",
       {"call", "gConsulta_NF_PA"},
       R"({"invntConecta_db": "Provider=Nothing"})",
       2,
       "cannot open connection"},
      {"--db with --connection",
       {"call", "gConsulta_NF_PA", "--db", db(), "--connection", connectionString()},
       "{}",
       2,
       "excludes"},
      {"unknown dialect",
       {"call", "gConsulta_NF_PA", "--db", db(), "--dialect", "MYSQL"},
       "{}",
       2,
       "MYSQL"},
      {"database in a directory that does not exist",
       {"init", "--db", (*dir_ / "no" / "such.db").string()},
       "",
       2,
       "nfpa: the folder " + (*dir_ / "no").string() + " does not exist; create it first"},
      {"no command", {}, "", 2, "subcommand"},
      {"unknown command",
       {"cal", "gConsulta_NF_PA"},
       "",
       2,
       "nfpa: unknown command \"cal\": the commands are init, call, methods, demo"},
      {"unknown option", {"methods", "--all"}, "", 2, "--all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = nfpaTool(c.args, c.input);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    if (c.status == 2) {
      EXPECT_EQ(run.out, "");
    }
  }
}

TEST_F(CliTest, HelpEverywhere) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                               {"init", "--help"},
                                               {"call", "--help"},
                                               {"methods", "--help"},
                                               {"demo", "--help"}}) {
    SCOPED_TRACE(args[0]);
    const ToolRun run = nfpaTool(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Usage:"), std::string::npos);
  }
  const std::string callHelp = nfpaTool({"call", "--help"}).out;
  for (const char* part : {"--trace", "--detail", "--decimal-separator", "wins over the JSON",
                           "given on the command line win over"})
    EXPECT_NE(callHelp.find(part), std::string::npos) << part;
  EXPECT_NE(nfpaTool({"methods", "--help"}).out.find("METHOD"), std::string::npos);
}

// The version is the build's (project() in CMakeLists.txt), told as "nfpa MAJOR.MINOR.PATCH"
// by --version alone, before any command is asked for, and offered by the help.
TEST_F(CliTest, Version) {
  const std::string version = NFPA_VERSION;
  EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d+\.\d+\.\d+)"))) << version;
  EXPECT_EQ(version, std::to_string(NFPA_VERSION_MAJOR) + "." + std::to_string(NFPA_VERSION_MINOR) +
                         "." + std::to_string(NFPA_VERSION_PATCH));
  const ToolRun run = nfpaTool({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "nfpa " + version + "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_NE(nfpaTool({"--help"}).out.find("--version"), std::string::npos);
}

}  // namespace
}  // namespace nfpa
