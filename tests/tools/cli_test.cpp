#include "cli.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "component/nfpa.h"
#include "json_variant.h"
#include "platform/ado.h"

namespace nfpa {
namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

ToolRun nfpaTool(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = cli::run(args, in, out, err);
  return {status, out.str(), err.str()};
}

const MethodInfo& methodInfo(const std::string& name) {
  static NFPA component;
  return component.method(name);
}

// One demo database file for the suite, built through the tool itself.
class CliTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ =
        new fs::path(fs::temp_directory_path() / ("nfpa_cli_test_" + std::to_string(::getpid())));
    fs::remove_all(*dir_);
    fs::create_directories(*dir_);
    const ToolRun init = nfpaTool({"init", "--db", db(), "--demo"});
    ASSERT_EQ(init.status, 0) << init.err;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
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

  static fs::path* dir_;
};

fs::path* CliTest::dir_ = nullptr;

TEST_F(CliTest, InitRefusesAnExistingFileUnlessForced) {
  const std::string file = (*dir_ / "init.db").string();
  EXPECT_EQ(nfpaTool({"init", "--db", file}).status, 0);
  const ToolRun again = nfpaTool({"init", "--db", file, "--demo"});
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find(file), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;

  ASSERT_EQ(nfpaTool({"init", "--db", file, "--demo", "--force"}).status, 0);
  // The replaced file holds the demo data.
  const ToolRun lookup = nfpaTool({"call", "gConsulta_Endereco_Pessoa_Emb", "--db", file},
                                  R"({"INvntBooking_ID": 1})");
  EXPECT_EQ(lookup.status, 0) << lookup.err;
  EXPECT_EQ(ordered_json::parse(lookup.out)["params"]["outvntnome"],
            "INDUSTRIA PAULISTA DE MOTORES LTDA");
}

TEST_F(CliTest, PairListGivesWhatTheComponentGivesWithParametersInOrder) {
  const ToolRun run =
      call("gConsulta_Lista_Emb_Dest_PA", R"({"INvntSolicit_Embarque_Container_ID": 1})");
  ASSERT_EQ(run.status, 0) << run.err;
  const ordered_json output = ordered_json::parse(run.out);
  EXPECT_EQ(output["result"], 0);

  std::vector<std::string> names;
  for (const auto& [name, value] : output["params"].items()) names.push_back(name);
  EXPECT_EQ(names, methodInfo("gConsulta_Lista_Emb_Dest_PA").parameters);

  const std::vector<Variant> got = params(run);
  EXPECT_EQ(got[0], Variant(7));            // user id from --user, as an integer
  EXPECT_EQ(got[1], Variant("SQLSERVER"));  // dialect from --dialect
  EXPECT_EQ(got[2], Variant(connectionString()));
  EXPECT_TRUE(got[4].isEmpty());  // not given: starts empty and stays so
  EXPECT_TRUE(got[6].isEmpty());

  // The same call made directly on the component.
  auto connection = std::make_shared<Connection>(connectionString());
  connection->Open();
  std::vector<Variant> args(7);
  args[0] = 7;
  args[1] = "SQLSERVER";
  args[2] = Variant(std::shared_ptr<Object>(connection));
  args[3] = 1;
  NFPA component;
  ASSERT_EQ(component.invoke("gConsulta_Lista_Emb_Dest_PA", args), Variant(std::int16_t{0}));
  ASSERT_TRUE(args[5].isArray());
  EXPECT_EQ(args[5].array().ubound(2), 1);  // the two pairs of the demo request
  EXPECT_EQ(got[5], args[5]);
}

TEST_F(CliTest, ShipperLookupFillsTheOutputs) {
  const ToolRun run = call("gConsulta_Endereco_Pessoa_Emb", R"({"INvntBooking_ID": 1})");
  ASSERT_EQ(run.status, 0) << run.err;
  const ordered_json p = ordered_json::parse(run.out)["params"];
  EXPECT_EQ(p["iovntPESSOA_ID"], 1);
  EXPECT_EQ(p["iovntEND_PESSOA_ID"], 1);
  EXPECT_EQ(p["outvntnome"], "INDUSTRIA PAULISTA DE MOTORES LTDA");
  EXPECT_EQ(p["outvntTipo_Pessoa"], "PJ");
  EXPECT_EQ(p["outvntCgc_Cpf"], "11222333000181");
  EXPECT_EQ(p["outvntmunicipio"], "São Paulo");
  EXPECT_EQ(p["outvntuf"], "SP");
  EXPECT_EQ(p["outvntQUANT_NF_EDI"], 2);
  EXPECT_EQ(p["outvntMsg_Ret"], ordered_json::parse(R"({"$empty": true})"));
}

TEST_F(CliTest, OutputFedBackInGivesTheSameOutput) {
  const struct {
    const char* method;
    const char* input;
  } cases[] = {
      {"gConsulta_Lista_Emb_Dest_PA", R"({"INvntSolicit_Embarque_Container_ID": 1})"},
      {"gConsulta_Endereco_Pessoa_Emb", R"({"INvntBooking_ID": 1})"},
      // Matrices nested in the invoice matrix.
      {"gConsulta_NF_PA", R"({"INvntSolicit_Embarque_Container_ID": 1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    const ToolRun first = call(c.method, c.input);
    ASSERT_EQ(first.status, 0) << first.err;
    // The params alone, without the flags: everything comes from the JSON.
    const std::string input = ordered_json::parse(first.out)["params"].dump();
    const ToolRun second = nfpaTool({"call", c.method}, input);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(params(second), params(first));
    // The whole output is accepted as input as well.
    EXPECT_EQ(nfpaTool({"call", c.method}, first.out).out, first.out);
  }
}

TEST_F(CliTest, ExitStatusAndMessages) {
  const std::string missing = (*dir_ / "missing.db").string();
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    int status;
    const char* message;  // a part of standard error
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
       "cannot create database"},
      {"no command", {}, "", 2, "subcommand"},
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

// Input that is no Variant is refused with exit status 2 and a message that names the
// parameter and shows no control character; nothing is called and nothing is printed.
TEST_F(CliTest, InputThatIsNoVariantIsRefusedNamingTheParameter) {
  constexpr std::size_t kDeep = 30000;  // about 60 KB of input
  const std::string lists = std::string(kDeep, '[') + std::string(kDeep, ']');
  std::string objects;
  for (std::size_t i = 0; i < kDeep; ++i) objects += R"({"$array": )";
  objects += "[]" + std::string(kDeep, '}');
  const std::string tooDeep = json::tooDeep();
  const struct {
    const char* what;
    std::string input;
    std::string message;  // a part of standard error
  } cases[] = {
      {"nested lists", R"({"mtzItem_NF": )" + lists + "}", "parameter mtzItem_NF: " + tooDeep},
      {"nested tagged arrays", R"({"mtzItem_NF": )" + objects + "}",
       "parameter mtzItem_NF: " + tooDeep},
      {"nested lists in an earlier call's output",
       R"({"result": 0, "params": {"INvntBooking_ID": 1, "mtzItem_NF": )" + lists + "}}",
       "parameter mtzItem_NF: " + tooDeep},
      {"nested lists as the whole input", lists, tooDeep},
      {"one level past the deepest array",
       R"({"mtzItem_NF": )" + std::string(62, '[') + std::string(62, ']') + "}",
       "parameter mtzItem_NF: " + tooDeep},
      {"$array that is no list", R"({"mtzItem_NF": {"$array": 5}})",
       "parameter mtzItem_NF: $array must be the list of the elements"},
      {"number too large for a double", R"({"INvntBooking_ID": 1e309})",
       "parameter INvntBooking_ID: malformed JSON on standard input: a number too large"},
      {"negative number too large for a double", R"({"INvntBooking_ID": -1e309})",
       "parameter INvntBooking_ID: malformed JSON"},
      {"400-digit whole number",
       R"({"INvntBooking_ID": 1, "mtzItem_NF": [[)" + std::string(400, '9') + "]]}",
       "parameter mtzItem_NF: malformed JSON"},
      {"number too large in an earlier call's output", R"({"params": {"INvntBooking_ID": 1e999}})",
       "parameter INvntBooking_ID: malformed JSON"},
      {"element that is not a list", R"({"mtzItem_NF": [[1,2],3]})",
       "parameter mtzItem_NF: ragged array: element 1 is not a list"},
      {"NUL byte in a tag", "{\"mtzItem_NF\": {\"$a\\u0000b\": 1}}", "unknown tag \"$a\\u0000b\""},
      {"NUL byte in a parameter name", "{\"INvnt\\u0000ID\": 1}",
       "unknown parameter \"INvnt\\u0000ID\""},
      {"escape sequence in a parameter name", "{\"\\u001b[2J\\r\": 1}",
       "unknown parameter \"\\u001b[2J\\u000d\""},
      {"NUL byte in the connection string", R"({"invntConecta_db": "Provider=SQLite;\u0000"})",
       "cannot open connection \"Provider=SQLite;\\u0000\""},
      {"NUL byte in a parameter name with a number too large", "{\"a\\u0000\": [1e400]}",
       "parameter a\\u0000: malformed JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = call("gGrava_Item_NF_PA", c.input);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err.substr(0, 500);
    EXPECT_EQ(run.out, "");
    EXPECT_LT(run.err.size(), 1000u);
    ASSERT_FALSE(run.err.empty());
    for (std::size_t i = 0; i + 1 < run.err.size(); ++i)
      EXPECT_GE(static_cast<unsigned char>(run.err[i]), 0x20) << "at " << i << ": " << run.err;
  }
}

TEST_F(CliTest, FlagsFillOnlyWhatTheJsonLeavesOut) {
  const struct {
    std::string input;
    std::vector<std::string> flags;
    Variant user, dialect;
  } cases[] = {
      {"{}", {"--user", "12"}, Variant(12), Variant()},
      {"{}", {"--user", "-3"}, Variant(-3), Variant()},
      {"{}", {"--user", "abc"}, Variant("abc"), Variant()},
      {"{}", {"--user", "99999999999"}, Variant("99999999999"), Variant()},
      {"{}", {"--user", "1", "--dialect", "ORACLE"}, Variant(1), Variant("ORACLE")},
      {R"({"invntUsuario_internet_id": "1", "invntBase_dados": "SQLSERVER"})",
       {"--user", "5", "--dialect", "ORACLE"},
       Variant("1"),
       Variant("SQLSERVER")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input + " " + c.flags[1]);
    std::vector<std::string> args = {"call", "gConsulta_NF_PA", "--connection", connectionString()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const ToolRun run = nfpaTool(args, c.input);
    ASSERT_NE(run.out, "") << run.err;
    const std::vector<Variant> p = params(run);
    EXPECT_EQ(p[0], Variant(connectionString()));
    EXPECT_EQ(p[1], c.dialect);
    EXPECT_EQ(p[2], c.user);
  }
}

TEST_F(CliTest, TracePrintsTheCommandsSent) {
  const ToolRun run = call("gConsulta_Lista_Emb_Dest_PA",
                           R"({"INvntSolicit_Embarque_Container_ID": 1})", {"--trace"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "trace: EXECUTE SP_512_CON_EMB_DEST_PA 1, null, null, null, null, null, null, null, "
            "null, null, null\n");
  // The listener is gone afterwards.
  const ToolRun quiet =
      call("gConsulta_Lista_Emb_Dest_PA", R"({"INvntSolicit_Embarque_Container_ID": 1})");
  EXPECT_EQ(quiet.err, "");
}

TEST_F(CliTest, MethodsListsTheTenMethodsInOrder) {
  const ToolRun run = nfpaTool({"methods"});
  EXPECT_EQ(run.status, 0);
  std::istringstream lines(run.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 10u);
  NFPA component;
  for (const MethodInfo& m : component.methods())
    EXPECT_EQ(got[m.dispid - 1].rfind(std::to_string(m.dispid) + " " + m.name + "(", 0), 0u)
        << got[m.dispid - 1];
  EXPECT_EQ(got[4],
            "5 gConsulta_Lista_Emb_Dest_PA(invntUsuario_internet_id, invntBase_dados, "
            "invntConecta_db, INvntSolicit_Embarque_Container_ID, INvntAgendamento_Frac_ID, "
            "OUTarrEmbarcador_Destinatario, outvntMsg_Ret)");
}

TEST_F(CliTest, DemoRunsEveryStep) {
  const ToolRun run = nfpaTool({"demo"});
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* part :
       {"gConsulta_Endereco_Pessoa_Emb(INvntBooking_ID = 1)", "INDUSTRIA PAULISTA DE MOTORES LTDA",
        "gConsulta_Lista_Emb_Dest_PA(INvntSolicit_Embarque_Container_ID = 1)",
        "gConsulta_NF_PA(INvntSolicit_Embarque_Container_ID = 0)",
        "result 10, outvntMsg_Ret = \"Problemas para identificar"})
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
  // A second run starts again from a fresh database.
  EXPECT_EQ(nfpaTool({"demo"}).out, run.out);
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
  EXPECT_NE(nfpaTool({"call", "--help"}).out.find("--trace"), std::string::npos);
}

}  // namespace
}  // namespace nfpa
