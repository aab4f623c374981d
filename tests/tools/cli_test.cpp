#include "cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ado/ado.h"
#include "component/nfpa.h"
#include "drivers/driver.h"
#include "json/variant.h"
#include "platform/text.h"

namespace nfpa {
namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

const std::string kNoDatabase = "nfpa: no database: give --db FILE or --connection STRING";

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

TEST_F(CliTest, NulByteInTheConnectionStringIsShownEscaped) {
  // No --db: the connection comes from the JSON alone.
  const ToolRun run = nfpaTool({"call", "gConsulta_Lista_Emb_Dest_PA"},
                               R"({"invntConecta_db": "Provider=SQLite;\u0000"})");
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("cannot open connection \"Provider=SQLite;\\u0000\""), std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find('\0'), std::string::npos);
}

TEST_F(CliTest, FlagsWinOverTheJson) {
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
       Variant(5),
       Variant("ORACLE")},
      {R"({"invntUsuario_internet_id": "1", "invntBase_dados": "SQLSERVER"})",
       {"--user", "5"},
       Variant(5),
       Variant("SQLSERVER")},
      {R"({"invntUsuario_internet_id": "1", "invntBase_dados": "SQLSERVER"})",
       {"--dialect", "ORACLE"},
       Variant("1"),
       Variant("ORACLE")},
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
        "gGrava_Item_NF_PA(INvntBooking_ID = 1, INvntNota_Fiscal_ID = 3", "JUNTA DO CABECOTE",
        "result 10, outvntMsg_Ret = \"Problemas para identificar",
        // The registration road: the question, then stored, read back, updated, changed.
        "gGrava_NF_PA(IOvntSolicit_Embarque_Container_ID = \"\"",
        "result 10, outvntMsg_Ret = \"O Valor informado nos campos Val. Mercadoria e Val. "
        "Averbado da Nota Fiscal NF-8002 est",
        "gGrava_NF_PA(the parameters as step 9 left them)\n  result 0",
        "gGrava_NF_PA(the parameters as step 10 left them, mtzNotas_Fiscais = "
        "OUTmtzNota_Fiscal of step 11)\n  result 0",
        "rows: SOLICIT_EMBARQUE_CONTAINER 3 DOCTO_TRANSPORTE 8 NOTA_FISCAL 8 ITEM_NOTA_FISCAL 15 "
        "DOCTO_TRANSP_SOLICIT_CONTAINER 7\n",
        "rows: SOLICIT_EMBARQUE_CONTAINER 3 DOCTO_TRANSPORTE 7 NOTA_FISCAL 7 ITEM_NOTA_FISCAL 13 "
        "DOCTO_TRANSP_SOLICIT_CONTAINER 6\n",
        "weight total 1500,"})
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
  // All ten methods, the EDI road among them.
  for (const MethodDescription& m : methodTable())
    EXPECT_NE(run.out.find("\n" + std::string(m.name) + "("), std::string::npos) << m.name;
  for (const char* part :
       {"gGrava_NF_PA_EDI(INvntContainer_ID = OUTvntCONTAINER_ID of step 14, "
        "INvntSolicit_Embarque_Container_ID = \"\"",
        "rows: SOLICIT_EMBARQUE_CONTAINER 4 DOCTO_TRANSPORTE 9 NOTA_FISCAL 9",
        "document 10 of request 4: weight total 45.2, value total 1890.4, insured total 1890.4",
        "rows: SOLICIT_EMBARQUE_CONTAINER 4 DOCTO_TRANSPORTE 7 NOTA_FISCAL 7"})
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
  // The update added no row: the tables after it read as after the first save.
  const std::string stored =
      "rows: SOLICIT_EMBARQUE_CONTAINER 3 DOCTO_TRANSPORTE 8 NOTA_FISCAL 8 ITEM_NOTA_FISCAL 15";
  EXPECT_NE(run.out.find(stored, run.out.find(stored) + 1), std::string::npos);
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
  const std::string callHelp = nfpaTool({"call", "--help"}).out;
  for (const char* part : {"--trace", "--detail", "--decimal-separator", "wins over the JSON",
                           "given on the command line win over"})
    EXPECT_NE(callHelp.find(part), std::string::npos) << part;
  EXPECT_NE(nfpaTool({"methods", "--help"}).out.find("METHOD"), std::string::npos);
}

// ---- Database, precedence, detail ------------------------------------------------------------

TEST_F(CliTest, NoDatabaseIsAUsageError) {
  for (const std::string& input :
       {std::string("{}"), std::string(R"({"INvntSolicit_Embarque_Container_ID": 1})"),
        std::string(R"({"params": {"INvntSolicit_Embarque_Container_ID": 1}})")}) {
    SCOPED_TRACE(input);
    const ToolRun run = nfpaTool({"call", "gConsulta_NF_PA", "--user", "7"}, input);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, kNoDatabase + "\n");
    EXPECT_EQ(run.out, "");
  }
  // A connection string in the JSON is a database.
  const ToolRun given =
      nfpaTool({"call", "gConsulta_Endereco_Pessoa_Emb"},
               R"({"INvntBooking_ID": 1, "invntConecta_db": ")" + connectionString() + R"("})");
  EXPECT_EQ(given.status, 0) << given.err;
}

TEST_F(CliTest, InitNeverReplacesADirectoryOrOtherNonFile) {
  const fs::path folder = *dir_ / "folder";
  fs::create_directories(folder);
  std::ofstream(folder / "keep.txt") << "kept";
  const fs::path fifo = *dir_ / "fifo";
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

TEST_F(CliTest, OutputSentToAnotherDatabaseUsesTheOneOnTheCommandLine) {
  const std::string other = (*dir_ / "other.db").string();
  ASSERT_EQ(nfpaTool({"init", "--db", other, "--force"}).status, 0);  // no demo data
  const ToolRun first = call("gConsulta_NF_PA", R"({"INvntSolicit_Embarque_Container_ID": 1})");
  ASSERT_EQ(first.status, 0) << first.err;

  const struct {
    std::vector<std::string> flags;
    std::string database;  // the connection the call used
    int status;
  } cases[] = {
      {{"--db", other}, "Provider=SQLite;Data Source=" + other, 1},
      {{"--connection", "Provider=SQLite;Data Source=" + other},
       "Provider=SQLite;Data Source=" + other,
       1},
      {{}, connectionString(), 0},  // nothing on the command line: the JSON's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.database);
    std::vector<std::string> args = {"call", "gConsulta_NF_PA"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const ToolRun run = nfpaTool(args, first.out);
    EXPECT_EQ(run.status, c.status) << run.err;
    const ordered_json p = ordered_json::parse(run.out)["params"];
    EXPECT_EQ(p["invntConecta_db"], c.database);
    if (c.status == 1) {
      // The request is not in the other database.
      EXPECT_EQ(p["outvntMsg_Ret"],
                "Problema na Consulta da solicitação da Nota Fiscal do Destinatário PA. ");
    }
  }
}

TEST_F(CliTest, DetailShowsWhatTheCallLogged) {
  // A database whose pair procedure fails: the method's message alone does not say why.
  const std::string broken = (*dir_ / "broken.db").string();
  ASSERT_EQ(nfpaTool({"init", "--db", broken, "--demo", "--force"}).status, 0);
  {
    Connection c("Provider=SQLite;Data Source=" + broken);
    c.Open();
    c.execute(
        "UPDATE STORED_PROCEDURES SET BODY = 'SELECT * FROM NADA;' "
        "WHERE NAME = 'SP_512_CON_EMB_DEST_PA'");
    c.Close();
  }
  const std::string failure =
      "Problema na Consulta da lista de Remetente/Destinatario da Nota Fiscal PA. Contacte o "
      "Administrador do Sistema.";
  const std::string input = R"({"INvntSolicit_Embarque_Container_ID": 1})";
  const std::vector<std::string> onBroken = {
      "call", "gConsulta_Lista_Emb_Dest_PA", "--db", broken, "--user", "7"};
  auto with = [](std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
  };

  // Twice: each call shows only what it logged itself.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const ToolRun run = nfpaTool(with(onBroken, {"--dialect", "SQLSERVER", "--detail"}), input);
    EXPECT_EQ(run.status, 1);
    // User 7 gets the plain message; the detail goes to standard error.
    EXPECT_EQ(ordered_json::parse(run.out)["params"]["outvntMsg_Ret"], failure);
    ASSERT_TRUE(
        run.err.starts_with("detail: " + failure + " - k512NFPA.mConsulta_Lista_Emb_Dest_PA -"))
        << run.err;
    EXPECT_NE(run.err.find("no such table: NADA"), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with(
        "EXECUTE SP_512_CON_EMB_DEST_PA 1, null, null, null, null, null, null, null, null, null, "
        "null\n"))
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
  }

  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string err;  // exactly, or a part of it when partOnly
    bool partOnly;
  } cases[] = {
      {"nothing logged",
       {"call", "gConsulta_Lista_Emb_Dest_PA", "--db", db(), "--dialect", "SQLSERVER", "--detail"},
       "detail: nothing was logged during the call\n",
       false},
      {"no dialect: the component does not log", with(onBroken, {"--detail"}),
       "detail: nothing was logged during the call (the component logs only when "
       "invntBase_dados names the dialect: give --dialect)\n",
       false},
      {"without --detail", with(onBroken, {"--dialect", "SQLSERVER"}), "", false},
      {"with --trace: the log row is traced, the tool's own reading of LOG_MSG is not",
       with(onBroken, {"--dialect", "SQLSERVER", "--detail", "--trace"}),
       "trace: INSERT INTO LOG_MSG", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = nfpaTool(c.args, input);
    if (c.partOnly) {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("LOG_MSG_ID"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("\ndetail: " + failure), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err, c.err);
    }
  }
}

// ---- Decimal separator -----------------------------------------------------------------------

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

// ---- Describing a method ---------------------------------------------------------------------

TEST_F(CliTest, MethodsDescribesEachParameterAndLayout) {
  const std::regex parameterLine(R"(^ +(\d+)  (\S+) +(in/out|in|out)(  .*)?$)");
  for (const MethodDescription& m : methodTable()) {
    SCOPED_TRACE(std::string(m.name));
    const ToolRun run = nfpaTool({"methods", text::toUpper(m.name)});  // any case
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with(std::string(m.name) + ": method " + std::to_string(m.dispid)));

    // Every parameter in order, with its direction.
    std::vector<std::pair<std::string, std::string>> listed;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      std::smatch match;
      if (std::regex_match(line, match, parameterLine)) {
        EXPECT_EQ(std::stoul(match[1]), listed.size() + 1) << line;
        listed.emplace_back(match[2], match[3]);
      }
    }
    ASSERT_EQ(listed.size(), m.parameters.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(listed[i].first, m.parameters[i].name);
      EXPECT_EQ(listed[i].second, directionName(m.parameters[i].direction)) << listed[i].first;
    }

    // Every layout the method uses, nested ones too, with each column's name.
    std::vector<const matrix::Layout*> layouts;
    for (const MethodParameter& p : m.parameters)
      if (p.layout && std::find(layouts.begin(), layouts.end(), p.layout) == layouts.end())
        layouts.push_back(p.layout);
    for (std::size_t i = 0; i < layouts.size(); ++i)
      for (const matrix::Column& c : layouts[i]->columns)
        if (c.nested && std::find(layouts.begin(), layouts.end(), c.nested) == layouts.end())
          layouts.push_back(c.nested);
    for (const matrix::Layout* layout : layouts) {
      std::string title(layout->name);
      title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
      EXPECT_NE(run.out.find("\n" + title + " ("), std::string::npos) << title;
      for (const matrix::Column& c : layout->columns) {
        const std::string shown = layout->kind == matrix::Layout::kMatrix
                                      ? "column " + std::string(c.index < 10 ? " " : "") +
                                            std::to_string(c.index) + "  " + std::string(c.name) +
                                            ": " + std::string(c.meaning)
                                      : std::string(c.name) + ": " + std::string(c.meaning);
        EXPECT_NE(run.out.find(shown), std::string::npos) << shown;
      }
    }
    const bool hasMatrix = !layouts.empty();
    EXPECT_EQ(run.out.find("(below)") != std::string::npos, hasMatrix);
  }

  const struct {
    const char* method;
    std::vector<std::string> parts;
  } cases[] = {
      {"gConsulta_NF_PA",
       {"OUTmtzNota_Fiscal",
        "Invoice matrix (OUTmtzNota_Fiscal):", "Item matrix (column 12 of the invoice matrix):",
        "Vehicle item matrix (column 13 of the invoice matrix):",
        "column 10  transport document id", "Named in messages \"Peso Carga - Linha n\"",
        "system parameter 3076"}},
      {"gGrava_Item_NF_PA", {"Item matrix (mtzItem_NF):", "column  4  quantity"}},
      {"gExclui_NF_PA", {"Invoice matrix (INmtzNotas_Fiscais):", "only column 10 is read"}},
      {"gGrava_NF_PA_EDI",
       {"EDI selection arrays (INarrFlag_Selecionado, INarrDestinatario_ID,",
        "INarrIE_Destinatario      recipient state registration: "}},
      {"gConsulta_NF_PA_EDI", {"only read, whatever its prefix"}},
  };
  for (const auto& c : cases) {
    const ToolRun run = nfpaTool({"methods", c.method});
    for (const std::string& part : c.parts)
      EXPECT_NE(run.out.find(part), std::string::npos) << c.method << ": " << part;
  }
  EXPECT_EQ(nfpaTool({"methods", "gConsulta_Endereco_Pessoa_Emb"}).out.find("matrix"),
            std::string::npos);

  const ToolRun unknown = nfpaTool({"methods", "gConsulta_Tudo"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown method \"gConsulta_Tudo\""), std::string::npos);
  EXPECT_EQ(unknown.out, "");
}

TEST_F(CliTest, DemoLabelsMatrixColumnsAndExplainsTheEmptyRows) {
  const ToolRun run = nfpaTool({"demo"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("OUTmtzNota_Fiscal = array 0..14 x 0..9, invoice matrix\n"),
            std::string::npos);
  // Every column of the demo's invoices, items and vehicles labelled with its name.
  for (const matrix::Layout* layout :
       {&matrix::kInvoiceLayout, &matrix::kItemLayout, &matrix::kVehicleLayout}) {
    for (const matrix::Column& c : layout->columns) {
      const std::regex labelled("\n +" + std::to_string(c.index) + " " + std::string(c.name) +
                                " *= ");
      EXPECT_TRUE(std::regex_search(run.out, labelled)) << layout->name << ": " << c.name;
    }
  }
  EXPECT_NE(run.out.find("12 items                 = array 0..5 x 0..1, item matrix\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("13 vehicles              = array 0..3 x 0..1, vehicle item matrix\n"),
            std::string::npos);
  // The demo request has two invoices; system parameter 3076 asks for ten rows.
  EXPECT_NE(run.out.find("    rows 2 to 9: empty. A reading gives at least as many rows as "
                         "system parameter 3076 says (10 in this database); the rows past the "
                         "invoices stay empty.\n"),
            std::string::npos)
      << run.out;
}

// The registration road as a user types it (README): the example declaration asks its
// question, passes the second time, is read back, sent again as an update, then has a row
// emptied and a weight changed. --take carries values from one call's output to the next.
TEST_F(CliTest, RegistrationRoadThroughTheTool) {
  const fs::path dir = *dir_ / "road";
  fs::create_directories(dir);
  const std::string file = (dir / "terminal.db").string();
  ASSERT_EQ(nfpaTool({"init", "--db", file, "--demo"}).status, 0);
  const auto callOn = [&](const std::string& method, const std::string& input,
                          std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {
        "call", method, "--db", file, "--user", "7", "--decimal-separator", ","};
    args.insert(args.end(), extra.begin(), extra.end());
    return nfpaTool(args, input);
  };
  const auto keep = [&](const std::string& name, const std::string& text) {
    std::ofstream((dir / name).string()) << text;
    return (dir / name).string();
  };
  const auto count = [&](const std::string& sql) {
    return toNumber(
        drivers::connect("Provider=SQLite;Data Source=" + file)->execute(sql)->rows.at(0).at(0));
  };
  std::ifstream example(std::string(NFPA_EXAMPLES) + "/declaration.json");
  const std::string declaration((std::istreambuf_iterator<char>(example)),
                                std::istreambuf_iterator<char>());
  ASSERT_FALSE(declaration.empty());

  const ToolRun first = callOn("gGrava_NF_PA", declaration);
  EXPECT_EQ(first.status, 1) << first.err;
  EXPECT_NE(first.out.find("Nota Fiscal NF-8002 est"), std::string::npos) << first.out;
  const ToolRun stored = callOn("gGrava_NF_PA", first.out);
  ASSERT_EQ(stored.status, 0) << stored.err << stored.out;
  const std::string storedFile = keep("stored.json", stored.out);
  EXPECT_EQ(count("SELECT COUNT(*) FROM NOTA_FISCAL WHERE NUM_NOTA_FISCAL LIKE 'NF-800_'"), 3);

  const ToolRun read = callOn(
      "gConsulta_NF_PA", R"({"IOvntDestinatario_id": 2, "IOvntEND_DESTINATARIO_ID": 2})",
      {"--take",
       "INvntSolicit_Embarque_Container_ID=" + storedFile + ":IOvntSolicit_Embarque_Container_ID",
       "--take", "IOvntEmbarcador_id=" + storedFile + ":INvntEmbarcador_ID", "--take",
       "IOvntEND_EMBARCADOR_ID=" + storedFile + ":INvntEND_EMBARCADOR_ID"});
  ASSERT_EQ(read.status, 0) << read.err;
  const std::string readFile = keep("read.json", read.out);

  const auto tables = [&] {
    std::vector<double> n;
    for (const char* t : {"SOLICIT_EMBARQUE_CONTAINER", "DOCTO_TRANSPORTE", "NOTA_FISCAL",
                          "ITEM_NOTA_FISCAL", "DOCTO_TRANSP_SOLICIT_CONTAINER", "PESSOA"})
      n.push_back(count(std::string("SELECT COUNT(*) FROM ") + t));
    return n;
  };
  const std::vector<double> before = tables();
  const ToolRun update = callOn("gGrava_NF_PA", stored.out,
                                {"--take", "mtzNotas_Fiscais=" + readFile + ":OUTmtzNota_Fiscal"});
  ASSERT_EQ(update.status, 0) << update.err << update.out;
  EXPECT_EQ(tables(), before);

  ordered_json changed = ordered_json::parse(update.out);
  ordered_json& m = changed["params"]["mtzNotas_Fiscais"];
  for (int c = 1; c <= 9; ++c) m[c][1] = "";
  m[5][0] = "1500";
  const ToolRun last = callOn("gGrava_NF_PA", changed.dump());
  ASSERT_EQ(last.status, 0) << last.err << last.out;
  EXPECT_EQ(count("SELECT COUNT(*) FROM NOTA_FISCAL WHERE NUM_NOTA_FISCAL LIKE 'NF-800_'"), 2);
  EXPECT_EQ(count("SELECT d.PESO_TOTAL FROM DOCTO_TRANSPORTE d JOIN NOTA_FISCAL nf ON "
                  "nf.DOCTO_TRANSPORTE_ID = d.DOCTO_TRANSPORTE_ID WHERE nf.NUM_NOTA_FISCAL = "
                  "'NF-8001'"),
            1500);
}

TEST_F(CliTest, TakeRefusesWhatItCannotTake) {
  const std::string output = (*dir_ / "take.json").string();
  std::ofstream(output) << R"({"result": 0, "params": {"OUTmtzNota_Fiscal": [[1]]}})";
  const std::string notJson = (*dir_ / "not.json").string();
  std::ofstream(notJson) << "result 0";
  struct Case {
    std::string take;
    std::string message;
  } cases[] = {
      {"INvntSolicit_Embarque_Container_ID", "write NAME=FILE:PARAMETER"},
      {"Nada=" + output + ":OUTmtzNota_Fiscal", "unknown parameter \"Nada\""},
      {"INvntSolicit_Embarque_Container_ID=/nao/existe.json:X", "cannot read /nao/existe.json"},
      {"INvntSolicit_Embarque_Container_ID=" + output + ":Outro", "holds no parameter Outro"},
      {"INvntSolicit_Embarque_Container_ID=" + output + ":OUTmtzNota_Fiscal[3]", "has no column 3"},
      {"INvntSolicit_Embarque_Container_ID=" + output + ":OUTmtzNota_Fiscal[x]",
       "with a column number"},
      {"INvntSolicit_Embarque_Container_ID=" + notJson + ":X",
       "--take: " + notJson + ": malformed JSON in the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.take);
    const ToolRun run = call("gConsulta_NF_PA", "{}", {"--take", c.take});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// The EDI road as a user types it (README): list, take over both into a new request, read one
// back, delete it, delete the rest. PARAMETER[N] takes a column of the listing.
TEST_F(CliTest, EdiRoadThroughTheTool) {
  const fs::path dir = *dir_ / "edi";
  fs::create_directories(dir);
  const std::string file = (dir / "terminal.db").string();
  ASSERT_EQ(nfpaTool({"init", "--db", file, "--demo"}).status, 0);
  const auto callOn = [&](const std::string& method, const std::string& input,
                          std::vector<std::string> takes = {}) {
    std::vector<std::string> args = {"call", method, "--db", file, "--user", "7"};
    for (const std::string& t : takes) {
      args.push_back("--take");
      args.push_back(t);
    }
    return nfpaTool(args, input);
  };
  const auto keep = [&](const std::string& name, const std::string& text) {
    std::ofstream((dir / name).string()) << text;
    return (dir / name).string();
  };
  const ToolRun listed = callOn("gConsulta_NF_PA_EDI",
                                R"({"INvntEmbarcador_ID": 1, "INvntIE_Emb": "110042490114",
                                    "INvntOrdem_Servico_ID": 1, "INvntBooking_ID": 1,
                                    "INvntVIAGEM_NAVIO_ID": 1, "INvntNum_Container": "TCLU9876543",
                                    "INvntTab_Tipo_Container_ID": 1, "INvntTara": "2200",
                                    "INvntLacre1": "CM7000001"})");
  ASSERT_EQ(listed.status, 0) << listed.err << listed.out;
  const std::string l = keep("listed.json", listed.out);
  std::vector<std::string> takes = {"INvntContainer_ID=" + l + ":OUTvntCONTAINER_ID"};
  for (const auto& [array, column] :
       std::vector<std::pair<std::string, int>>{{"INarrNOTA_FISCAL_ID", 0},
                                                {"INarrNota_Fiscal", 1},
                                                {"INarrDestinatario_ID", 4},
                                                {"INarrEND_DESTINATARIO_ID", 5},
                                                {"INarrIE_Destinatario", 6},
                                                {"INarrVal_Declarado", 9},
                                                {"INarrPeso_Bruto", 10},
                                                {"INarrNum_Volumes", 11},
                                                {"INarrVolume", 12}})
    takes.push_back(array + "=" + l + ":OUTmtzNota_EDI[" + std::to_string(column) + "]");
  const ToolRun taken = callOn("gGrava_NF_PA_EDI",
                               R"({"INvntSolicit_Embarque_Container_ID": "", "INvntBooking_ID": 1,
                                   "INvntFlag_Redespachar": "N", "INvntEmbarcador_ID": 1,
                                   "INvntIE_Emb": "110042490114", "INvntEND_EMBARCADOR_ID": 1,
                                   "INvntOrdem_Servico_ID": 1, "INvntVIAGEM_NAVIO_ID": 1,
                                   "INvntTab_Tipo_Container_ID": 1, "INvntTara": "2200",
                                   "INvntLacre1": "CM7000001", "INarrFlag_Selecionado": ["S", "S"]})",
                               takes);
  ASSERT_EQ(taken.status, 0) << taken.err << taken.out;
  const std::string t = keep("taken.json", taken.out);
  const std::string request =
      "INvntSolicit_Embarque_Container_ID=" + t + ":INvntSolicit_Embarque_Container_ID";
  const ToolRun read =
      callOn("gConsulta_NF_PA",
             R"({"IOvntEmbarcador_id": 1, "IOvntEND_EMBARCADOR_ID": 1, "IOvntDestinatario_id": 2,
                 "IOvntEND_DESTINATARIO_ID": 2})",
             {request});
  ASSERT_EQ(read.status, 0) << read.err;
  const std::string r = keep("read.json", read.out);
  const ToolRun one =
      callOn("gExclui_NF_PA", "{}", {request, "INmtzNotas_Fiscais=" + r + ":OUTmtzNota_Fiscal"});
  ASSERT_EQ(one.status, 0) << one.err << one.out;
  const ToolRun all = callOn("gExclui_NF_Todas_PA", "{}", {request});
  ASSERT_EQ(all.status, 0) << all.err << all.out;
  EXPECT_EQ(drivers::connect("Provider=SQLite;Data Source=" + file)
                ->execute("SELECT COUNT(*) FROM NOTA_FISCAL_EDI WHERE NOTA_FISCAL_ID IS NULL")
                ->rows.at(0)
                .at(0),
            Variant(2));
}

}  // namespace
}  // namespace nfpa
