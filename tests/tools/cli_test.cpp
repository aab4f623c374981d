// The command line of the tool: exit statuses and messages of every command, help.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "nfpa/version.h"
#include "tools/cli_fixture.h"

namespace nfpa {
namespace {

using test::CliTest;
using test::kNoDatabase;
using test::nfpaTool;
using test::ToolRun;
using namespace std::string_literals;

TEST_F(CliTest, ExitStatusAndMessages) {
  // A path in the suite's temporary directory that none of these tests creates, so every case that
  // names it sees a database file that does not exist.
  const std::string missing = (*dir_ / "missing.db").string();
  // Each case runs the tool in this process through nfpaTool, with its own arguments and standard
  // input; the table is walked in order by the loop below, and no case depends on another.
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    // Status 0 where the method answered 0, 1 where it answered 10, and 2 where the tool refused
    // the command line, the input or the database before or instead of a call.
    int status;
    // An empty message matches any standard error, since find("") returns 0; those cases test the
    // status alone.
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
      {"no input",
       {"call", "gConsulta_NF_PA", "--db", db()},
       "",
       2,
       "nfpa: no input on standard input: give one JSON object of the method's parameters ({} "
       "for none)\n"},
      {"nothing but white space",
       {"call", "gConsulta_NF_PA", "--db", db()},
       " \n\t\r\n",
       2,
       "nfpa: no input on standard input"},
      {"two objects", {"call", "gConsulta_NF_PA", "--db", db()}, "{} {}", 2, "malformed JSON"},
      // The JSON library's reader stops at a NUL byte as at the end of its input: a call that
      // answers 0 without it is refused with it, wherever it is.
      {"a NUL byte after the object",
       {"call", "gConsulta_Endereco_Pessoa_Emb", "--db", db()},
       "{\"INvntBooking_ID\": 1}\0{\"INvntBooking_ID\": 2}"s,
       2,
       "nfpa: malformed JSON on standard input: a NUL byte at line 1, column 23 (inside a text, "
       "write \\u0000)\n"},
      {"a NUL byte at the end",
       {"call", "gConsulta_Endereco_Pessoa_Emb", "--db", db()},
       "{\"INvntBooking_ID\": 1}\n\0"s,
       2,
       "nfpa: malformed JSON on standard input: a NUL byte at line 2, column 1 "},
      {"a NUL byte inside a text",
       {"call", "gConsulta_Endereco_Pessoa_Emb", "--db", db()},
       "{\"INvntBooking_ID\": 1, \"outvntMsg_Ret\": \"a\0b\"}"s,
       2,
       "nfpa: malformed JSON on standard input: a NUL byte at line 1, column 43 "},
      {"a name given twice",
       {"call", "gConsulta_Endereco_Pessoa_Emb", "--db", db()},
       R"({"INvntBooking_ID": 2, "INvntBooking_ID": 1})",
       2,
       "nfpa: malformed JSON on standard input: the name \"INvntBooking_ID\" is given twice in one "
       "object\n"},
      {"a name given twice in an earlier call's params",
       {"call", "gConsulta_Endereco_Pessoa_Emb", "--db", db()},
       R"({"result": 0, "params": {"INvntBooking_ID": 2, "INvntBooking_ID": 1}})",
       2,
       "nfpa: malformed JSON on standard input: the name \"INvntBooking_ID\" is given twice"},
      {"a name given twice inside a value",
       {"call", "gConsulta_Endereco_Pessoa_Emb", "--db", db()},
       R"({"INvntBooking_ID": {"$int16": 2, "$int16": 1}})",
       2,
       "nfpa: parameter INvntBooking_ID: malformed JSON on standard input: the name \"$int16\" "
       "is given twice in one object\n"},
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
      {"option one letter off",
       {"call", "gConsulta_NF_PA", "--db", db(), "--usr", "7"},
       "{}",
       2,
       "nfpa call: unknown option --usr; did you mean --user? (nfpa call --help lists the "
       "options)\n"},
      {"option with its value after =",
       {"call", "gConsulta_NF_PA", "--db", db(), "--dialet=ORACLE"},
       "{}",
       2,
       "unknown option --dialet; did you mean --dialect?"},
      {"option cut short",
       {"serve", "--db", db(), "--worker", "3"},
       "",
       2,
       "nfpa serve: unknown option --worker; did you mean --workers?"},
      {"option of another command",
       {"init", "--db", db(), "--user", "7"},
       "",
       2,
       "nfpa init: unknown option --user (nfpa init --help lists the options)\n"},
      {"file name given as a connection string",
       {"call", "gConsulta_NF_PA", "--connection", "t.db"},
       "{}",
       2,
       "nfpa: cannot open connection \"t.db\": it names no Provider: for a database file give "
       "--db FILE, or the connection string Provider=SQLite;Data Source=FILE (Provider=ODBC;... "
       "for a database server)\n"},
      {"connection string in the JSON that names no Provider",
       {"call", "gConsulta_NF_PA"},
       R"({"invntConecta_db": "Data Source=t.db"})",
       2,
       "\"Data Source=t.db\": it names no Provider: for a database file give --db FILE"},
  };
  // The cases share the demo database built by the fixture, and none of them is expected to change
  // it: the two that reach a method only read.
  for (const auto& c : cases) {
    // Names the failing case in gtest's report, since the loop body is the same for all of them.
    SCOPED_TRACE(c.what);
    const ToolRun run = nfpaTool(c.args, c.input);
    EXPECT_EQ(run.status, c.status) << run.err;
    // A substring test, so a message can pin the whole text with its closing newline or only a
    // telling part such as "excludes" or "MYSQL".
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // A refusal writes nothing to standard output, so no partial JSON follows the message; output
    // for statuses 0 and 1 is not checked here.
    if (c.status == 2) {
      EXPECT_EQ(run.out, "");
    }
  }
}

// An option near one the command has is named with it; one near none is named alone.
TEST_F(CliTest, UnknownOptionNamesTheNearestOnly) {
  // Each list holds an option that is not near any option its command has, so the message must
  // stop after naming it.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"methods", "--all"},
                                               {"demo", "--verbose"},
                                               {"init", "--db", db(), "-x"}}) {
    // Labels each run in the report by its second argument.
    SCOPED_TRACE(args[1]);
    const ToolRun run = nfpaTool(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("unknown option"), std::string::npos) << run.err;
    // The suggestion must be absent: the test passes only when "unknown option" is found and "did
    // you mean" is not.
    EXPECT_EQ(run.err.find("did you mean"), std::string::npos) << run.err;
  }
}

// nfpa serve refuses, before it starts, a database nfpa call would refuse, with the same words
// and status: a service that started would answer every call 503. It runs as an operator starts
// it, as a process, so that a service that does start is stopped by the time limit.
TEST_F(CliTest, ServeRefusesTheDatabaseCallRefuses) {
  const std::string missing = (*dir_ / "missing.db").string();
  const struct {
    const char* what;
    std::vector<std::string> database;
  } cases[] = {
      {"missing file", {"--db", missing}},
      {"missing file in a connection string",
       {"--connection", "Provider=SQLite;Data Source=" + missing}},
      {"a directory", {"--db", dir_->string()}},
      {"no Provider", {"--connection", "t.db"}},
  };
  // Each case first asks nfpa call for its refusal, then starts nfpa serve with the same database
  // options and expects the same text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> callArgs = {"call", "gConsulta_NF_PA"};
    callArgs.insert(callArgs.end(), c.database.begin(), c.database.end());
    const ToolRun called = nfpaTool(callArgs, "{}");
    // Without a refusal by call there is nothing to compare serve with, so the case stops here
    // rather than pass vacuously.
    ASSERT_EQ(called.status, 2);
    ASSERT_NE(called.err, "");

    // NFPA_TOOL is the tool program the shell runs. Port 0 lets the system choose a free port, so
    // a service that does start never collides with another. timeout ends it after 20 seconds with
    // status 124.
    std::string command = std::string("timeout 20 ") + NFPA_TOOL + " serve --listen 127.0.0.1:0";
    // Single quotes keep each argument whole through the shell, so the ';' and '=' of a connection
    // string stay inside one argument.
    for (const std::string& arg : c.database) command += " '" + arg + "'";
    // 2>&1 sends standard error into the same pipe, so the output read below holds both streams in
    // the order written.
    FILE* served = ::popen((command + " 2>&1").c_str(), "r");
    ASSERT_NE(served, nullptr);
    std::string output;
    char buffer[512];
    // fread returns 0 only once the pipe reaches its end, that is once the process and its
    // children have closed it.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, served)) > 0;)
      output.append(buffer, got);
    // pclose waits for the shell and returns its wait status, which the macros below take apart.
    const int status = ::pclose(served);
    // A process killed by a signal did not exit, and its status could not be compared.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << output;  // 124: still serving when the time ran out
    // The merged output must equal call's standard error exactly, so serve writes nothing else,
    // not even to standard output.
    EXPECT_EQ(output, called.err);
  }
}

// Every help page exits 0, prints on standard output, and carries the "Usage:" and "Exit status: "
// sections.
TEST_F(CliTest, HelpEverywhere) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                               {"init", "--help"},
                                               {"call", "--help"},
                                               {"methods", "--help"},
                                               {"demo", "--help"},
                                               {"serve", "--help"}}) {
    // args[0] is the command's name, or "--help" for the tool's own page.
    SCOPED_TRACE(args[0]);
    const ToolRun run = nfpaTool(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Usage:"), std::string::npos);
    EXPECT_NE(run.out.find("Exit status: "), std::string::npos);
    // A command's page must show an example whose shell line, after "$ ", runs that command.
    if (args.size() == 2) {  // a command's: its example runs it
      const std::size_t example = run.out.find("Example:\n\n  $ ");
      ASSERT_NE(example, std::string::npos);
      // The search starts at the example, so a mention of the command earlier in the page does not
      // count.
      EXPECT_NE(run.out.find("nfpa " + args[0], example), std::string::npos);
    }
  }
  // --help-all: the tool's help, then each command's whole, as the manual page has them.
  const ToolRun all = nfpaTool({"--help-all"});
  EXPECT_EQ(all.status, 0);
  // Each command's help from its "Exit status: " footer to the end must appear word for word in
  // --help-all. Its heading "*nfpa COMMAND*" must stand on its own line there, so the whole of
  // each page is included and not only its start.
  for (const char* command : {"init", "call", "methods", "demo", "serve"}) {
    const std::string help = nfpaTool({command, "--help"}).out;
    const std::string footer = help.substr(help.find("Exit status: "));
    EXPECT_NE(all.out.find(std::string("\n*nfpa ") + command + "*\n"), std::string::npos)
        << command;
    EXPECT_NE(all.out.find(footer), std::string::npos) << command;
  }
  const std::string callHelp = nfpaTool({"call", "--help"}).out;
  // The call page must name these options and say which way the command line and the JSON take
  // precedence.
  for (const char* part : {"--trace", "--detail", "--decimal-separator", "wins over the JSON",
                           "given on the command line win over"})
    EXPECT_NE(callHelp.find(part), std::string::npos) << part;
  // The methods page must name its METHOD argument.
  EXPECT_NE(nfpaTool({"methods", "--help"}).out.find("METHOD"), std::string::npos);
}

// The version is the build's (project() in CMakeLists.txt), told as "nfpa MAJOR.MINOR.PATCH"
// by --version alone, before any command is asked for, and offered by the help.
TEST_F(CliTest, Version) {
  // The three numbers must match the whole string, so a suffix such as "-dev" fails the regular
  // expression.
  const std::string version = NFPA_VERSION;
  EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d+\.\d+\.\d+)"))) << version;
  // The version string must be exactly its three parts joined with dots, so the string and the
  // numbers cannot disagree.
  EXPECT_EQ(version, std::to_string(NFPA_VERSION_MAJOR) + "." + std::to_string(NFPA_VERSION_MINOR) +
                         "." + std::to_string(NFPA_VERSION_PATCH));
  const ToolRun run = nfpaTool({"--version"});
  EXPECT_EQ(run.status, 0);
  // Exactly one line, with nothing before the name and nothing after the newline.
  EXPECT_EQ(run.out, "nfpa " + version + "\n");
  EXPECT_EQ(run.err, "");
  // The tool's own help must offer --version.
  EXPECT_NE(nfpaTool({"--help"}).out.find("--version"), std::string::npos);
}

}  // namespace
}  // namespace nfpa
