// nfpa call: what the component gives, the database and the flags that win over the JSON,
// the trace and the logged detail.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ado/ado.h"
#include "component/nfpa.h"
#include "tools/cli_fixture.h"

namespace nfpa {
namespace {

using test::CliTest;
using test::kNoDatabase;
using test::nfpaTool;
using test::ToolRun;

const MethodInfo& methodInfo(const std::string& name) {
  // The function-local static builds one NFPA on the first lookup and keeps it for the rest of the
  // process, so the returned reference stays valid.
  static NFPA component;
  return component.method(name);
}

TEST_F(CliTest, PairListGivesWhatTheComponentGivesWithParametersInOrder) {
  const ToolRun run =
      call("gConsulta_Lista_Emb_Dest_PA", R"({"INvntSolicit_Embarque_Container_ID": 1})");
  // This is asserted first, so a failed run's output is never parsed as JSON.
  ASSERT_EQ(run.status, 0) << run.err;
  // ordered_json keeps the keys in the order the tool printed them, which is what lets the names
  // be compared with the declared parameter order.
  const ordered_json output = ordered_json::parse(run.out);
  EXPECT_EQ(output["result"], 0);

  std::vector<std::string> names;
  for (const auto& [name, value] : output["params"].items()) names.push_back(name);
  EXPECT_EQ(names, methodInfo("gConsulta_Lista_Emb_Dest_PA").parameters);

  // params decodes the output's params into Variants by parameter position, so index 0 is the
  // method's first parameter.
  const std::vector<Variant> got = params(run);
  EXPECT_EQ(got[0], Variant(7));            // user id from --user, as an integer
  EXPECT_EQ(got[1], Variant("SQLSERVER"));  // dialect from --dialect
  // The tool passes the connection as its string, while the direct call below hands the component
  // an open connection object in that slot.
  EXPECT_EQ(got[2], Variant(connectionString()));
  EXPECT_TRUE(got[4].isEmpty());  // not given: starts empty and stays so
  EXPECT_TRUE(got[6].isEmpty());

  // The same call made directly on the component.
  auto connection = std::make_shared<Connection>(connectionString());
  connection->Open();
  // Seven slots, one per parameter; slots 4 and 6 are left as default Variants, like the
  // parameters the tool was not given.
  std::vector<Variant> args(7);
  args[0] = 7;
  args[1] = "SQLSERVER";
  args[2] = Variant(std::shared_ptr<Object>(connection));
  args[3] = 1;
  NFPA component;
  // Success is the 16-bit integer 0, so comparing with a plain int Variant would be a different
  // value.
  ASSERT_EQ(component.invoke("gConsulta_Lista_Emb_Dest_PA", args), Variant(std::int16_t{0}));
  ASSERT_TRUE(args[5].isArray());
  EXPECT_EQ(args[5].array().ubound(2), 1);  // the two pairs of the demo request
  // The matrix the tool decoded from its own printed output must equal the one the component wrote
  // into the direct call's slot 5.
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
  // A parameter left Empty prints as the tagged object {"$empty": true}, not as null, so it reads
  // back as Empty.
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
    // The two outputs must match byte for byte, so the tagged forms of nested matrices must read
    // back exactly as printed.
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(params(second), params(first));
    // The whole output is accepted as input as well.
    EXPECT_EQ(nfpaTool({"call", c.method}, first.out).out, first.out);
  }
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
    // Every case has at least two flags, so c.flags[1] always exists.
    SCOPED_TRACE(c.input + " " + c.flags[1]);
    std::vector<std::string> args = {"call", "gConsulta_NF_PA", "--connection", connectionString()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const ToolRun run = nfpaTool(args, c.input);
    ASSERT_NE(run.out, "") << run.err;
    const std::vector<Variant> p = params(run);
    // In gConsulta_NF_PA the connection comes first and the user third, the reverse of the listing
    // method; the flags therefore land by parameter name, not by position.
    EXPECT_EQ(p[0], Variant(connectionString()));
    EXPECT_EQ(p[1], c.dialect);
    EXPECT_EQ(p[2], c.user);
  }
}

TEST_F(CliTest, TracePrintsTheCommandsSent) {
  const ToolRun run = call("gConsulta_Lista_Emb_Dest_PA",
                           R"({"INvntSolicit_Embarque_Container_ID": 1})", {"--trace"});
  EXPECT_EQ(run.status, 0);
  // The whole of standard error is this single line: one trace line per command sent, and the call
  // sends one.
  EXPECT_EQ(run.err,
            "trace: EXECUTE SP_512_CON_EMB_DEST_PA 1, null, null, null, null, null, null, null, "
            "null, null, null\n");
  // The listener is gone afterwards.
  const ToolRun quiet =
      call("gConsulta_Lista_Emb_Dest_PA", R"({"INvntSolicit_Embarque_Container_ID": 1})");
  EXPECT_EQ(quiet.err, "");
}

TEST_F(CliTest, NoDatabaseIsAUsageError) {
  for (const std::string& input :
       {std::string("{}"), std::string(R"({"INvntSolicit_Embarque_Container_ID": 1})"),
        std::string(R"({"params": {"INvntSolicit_Embarque_Container_ID": 1}})")}) {
    SCOPED_TRACE(input);
    // Neither --db, --connection nor invntConecta_db is given, so the tool stops before calling.
    const ToolRun run = nfpaTool({"call", "gConsulta_NF_PA", "--user", "7"}, input);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, kNoDatabase + "\n");
    EXPECT_EQ(run.out, "");
  }
  // A connection string in the JSON is a database.
  const ToolRun given =
      nfpaTool({"call", "gConsulta_Endereco_Pessoa_Emb"},
               R"({"INvntBooking_ID": 1, "invntConecta_db": ")" + connectionString() + R"("})");
  // A connection string inside the JSON is enough without any flag.
  EXPECT_EQ(given.status, 0) << given.err;
}

// A database never built fails every call with the method's plain message, which cannot tell
// it from any other failure: the tool names init, and only for a database holding no table.
TEST_F(CliTest, UnbuiltDatabaseNamesInit) {
  const std::string empty = (*dir_ / "empty.db").string();
  // Closing the stream at once leaves a zero-byte file, which holds no table.
  std::ofstream(empty).close();
  const std::string hint = "nfpa: database file " + empty +
                           " holds no table; build the reference database in it with: nfpa init "
                           "--db " +
                           empty + " --force\n";
  const std::string request1 = R"({"INvntSolicit_Embarque_Container_ID": 1})";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::string err;
  } cases[] = {
      {"--db", {"call", "gConsulta_NF_PA", "--db", empty}, request1, hint},
      {"connection string",
       {"call", "gConsulta_NF_PA", "--connection", "Provider=SQLite;Data Source=" + empty},
       request1,
       hint},
      {"in memory: nothing init builds would reach it",
       {"call", "gConsulta_NF_PA", "--connection", "Provider=SQLite;Data Source=:memory:unbuilt"},
       request1,
       ""},
      {"a built database where the call fails",
       {"call", "gConsulta_NF_PA", "--db", db()},
       R"({"INvntSolicit_Embarque_Container_ID": 0})",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = nfpaTool(c.args, c.input);
    EXPECT_EQ(run.status, 1) << run.err;
    // All four cases fail with the method's result 10; only standard error tells them apart.
    EXPECT_EQ(ordered_json::parse(run.out)["result"], 10);
    EXPECT_EQ(run.err, c.err);
  }
  // What the hint says to run builds it: the same call finds the tables (not the request).
  ASSERT_EQ(nfpaTool({"init", "--db", empty, "--force"}).status, 0);
  // The database is now built but has no demo data, so the call still fails; the point is that the
  // hint is gone.
  const ToolRun built = nfpaTool({"call", "gConsulta_NF_PA", "--db", empty}, request1);
  EXPECT_EQ(built.status, 1);
  EXPECT_EQ(built.err, "");
}

TEST_F(CliTest, OutputSentToAnotherDatabaseUsesTheOneOnTheCommandLine) {
  const std::string other = (*dir_ / "other.db").string();
  // This built database lacks request 1, which is why calls that reach it return 1.
  ASSERT_EQ(nfpaTool({"init", "--db", other, "--force"}).status, 0);  // no demo data
  // This output carries connectionString() as invntConecta_db, which the case with no flags relies
  // on.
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
    // The printed invntConecta_db is the connection actually used, so a flag must overwrite the
    // one in the JSON.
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
    // The inner block closes this connection before the tool opens the file.
    Connection c("Provider=SQLite;Data Source=" + broken);
    c.Open();
    // Pointing the procedure at a missing table makes every call to it fail with "no such table:
    // NADA".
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
  // The lambda takes args by value, so it appends to a copy and onBroken stays unchanged for each
  // later use.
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
    // A single newline means the message, the database error and the command all sit on one detail
    // line.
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
      // LOG_MSG_ID would appear only if the tool's own query of LOG_MSG were traced.
      EXPECT_EQ(run.err.find("LOG_MSG_ID"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("\ndetail: " + failure), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err, c.err);
    }
  }
}

// A log row the database does not take is told on standard error, once, with or without
// --detail; the method's result and message are those of the call whose row was written.
TEST_F(CliTest, ALogRowNotWrittenIsToldOnStandardError) {
  const std::string broken = (*dir_ / "no_log.db").string();
  ASSERT_EQ(nfpaTool({"init", "--db", broken, "--demo", "--force"}).status, 0);
  // This connection stays open across the runs below, so the rename further down is done on it
  // after the first run.
  Connection own("Provider=SQLite;Data Source=" + broken);
  own.Open();
  own.execute(
      "UPDATE STORED_PROCEDURES SET BODY = 'SELECT * FROM NADA;' "
      "WHERE NAME = 'SP_512_CON_EMB_DEST_PA'");
  const std::vector<std::string> args = {
      "call",     "gConsulta_Lista_Emb_Dest_PA", "--db", broken, "--user", "7", "--dialect",
      "SQLSERVER"};
  auto with = [](std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
  };
  const std::string input = R"({"INvntSolicit_Embarque_Container_ID": 1})";
  const ToolRun logged = nfpaTool(with(args, {"--detail"}), input);
  ASSERT_EQ(logged.status, 1) << logged.err;
  ASSERT_TRUE(logged.err.starts_with("detail: ")) << logged.err;
  // This drops the 8 characters of "detail: " and the closing newline: for "detail: X\n", length 8
  // + len(X) + 1, it leaves X.
  const std::string row = logged.err.substr(8, logged.err.size() - 9);  // the row's text

  // With LOG_MSG renamed, the component's log insert fails while the procedure fails just as
  // before.
  own.execute("ALTER TABLE LOG_MSG RENAME TO LOG_MSG_OFF");
  const std::string lost = "LOG_MSG row not written (no such table: LOG_MSG): " + row + "\n";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"without --detail", args, "nfpa: " + lost},
      {"with --detail", with(args, {"--detail"}),
       "detail: cannot read LOG_MSG: no such table: LOG_MSG\ndetail: " + lost},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = nfpaTool(c.args, input);
    EXPECT_EQ(run.status, 1);
    // Losing the log row changes neither the result nor the message: the output equals the run
    // whose row was written.
    EXPECT_EQ(run.out, logged.out);
    EXPECT_EQ(run.err, c.err);
  }
  own.Close();
}

}  // namespace
}  // namespace nfpa
