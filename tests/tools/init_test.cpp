// nfpa init: a new database file, never in place of something that is no database file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/http_service.h"
#include "tools/cli_fixture.h"

namespace nfpa {
namespace {

using test::CliTest;
using test::nfpaTool;
using test::ToolRun;
namespace fs = std::filesystem;

// The file is first made by init without --demo. A second init on it must refuse with status 2,
// name the file and point to --force.
TEST_F(CliTest, InitRefusesAnExistingFileUnlessForced) {
  const std::string file = (*dir_ / "init.db").string();
  EXPECT_EQ(nfpaTool({"init", "--db", file}).status, 0);
  const ToolRun again = nfpaTool({"init", "--db", file, "--demo"});
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find(file), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;

  // With --force the same file is replaced, here by a database holding the demo data.
  ASSERT_EQ(nfpaTool({"init", "--db", file, "--demo", "--force"}).status, 0);
  // The replaced file holds the demo data.
  const ToolRun lookup = nfpaTool({"call", "gConsulta_Endereco_Pessoa_Emb", "--db", file},
                                  R"({"INvntBooking_ID": 1})");
  // The lookup returns the demo's shipper name, which the first, empty init could not have given.
  EXPECT_EQ(lookup.status, 0) << lookup.err;
  EXPECT_EQ(ordered_json::parse(lookup.out)["params"]["outvntnome"],
            "INDUSTRIA PAULISTA DE MOTORES LTDA");
}

// A directory holding a file, and a named pipe, stand as targets that init must leave untouched,
// with or without --force.
TEST_F(CliTest, InitNeverReplacesADirectoryOrOtherNonFile) {
  const fs::path folder = *dir_ / "folder";
  fs::create_directories(folder);
  std::ofstream(folder / "keep.txt") << "kept";
  const fs::path fifo = *dir_ / "fifo";
  // Permission 0600 is enough here, since the test only checks that init refuses the pipe.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    fs::path target;
    std::vector<std::string> flags;
    const char* message;
  } cases[] = {
      {folder, {}, "is a directory"},
      {folder, {"--force"}, "is a directory"},
      {folder, {"--force", "--demo"}, "is a directory"},
      {fifo, {"--force"}, "is not a regular file"},
      {*dir_ / "missing" / "terminal.db", {"--demo"}, "the folder "},
      {*dir_ / "missing" / "terminal.db", {}, "missing does not exist; create it first"},
  };
  // Both kinds of target are checked after every case, so a case that changed or removed them
  // fails there and not in a later case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.string() + (c.flags.empty() ? "" : " " + c.flags[0]));
    std::vector<std::string> args = {"init", "--db", c.target.string()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const ToolRun run = nfpaTool(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_regular_file(folder / "keep.txt"));
    EXPECT_TRUE(fs::is_fifo(fifo));
  }
}

// A database file whose name holds what a connection string reads as its own (';', quotes) and
// blanks: init creates that very file, and call and serve open it.
TEST_F(CliTest, AFileNameHoldingSemicolonsQuotesAndBlanks) {
  // The name holds a quote, a semicolon, double quotes and blanks, all characters a connection
  // string could read as its own syntax.
  const std::string file = (*dir_ / "it's a;\"b\" file.db").string();
  const ToolRun init = nfpaTool({"init", "--db", file, "--demo"});
  ASSERT_EQ(init.status, 0) << init.err;
  EXPECT_TRUE(fs::is_regular_file(file));
  // If the name had been split at its ';', a file named by the part before it would appear.
  EXPECT_FALSE(fs::exists(*dir_ / "it's a")) << "the name was cut at its ';'";

  const ToolRun lookup = nfpaTool({"call", "gConsulta_Endereco_Pessoa_Emb", "--db", file},
                                  R"({"INvntBooking_ID": 1})");
  ASSERT_EQ(lookup.status, 0) << lookup.err;
  EXPECT_EQ(ordered_json::parse(lookup.out)["params"]["outvntnome"],
            "INDUSTRIA PAULISTA DE MOTORES LTDA");

  // The service is started with the same --db argument. /readyz answering 200 shows that it opened
  // that very file.
  test::ServiceProcess service({"--db", file});
  httplib::Client client = service.client();
  const httplib::Result ready = client.Get("/readyz");
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->status, 200) << ready->body;
  // The service must stop with status 0.
  EXPECT_EQ(service.stop(), 0);
}

}  // namespace
}  // namespace nfpa
