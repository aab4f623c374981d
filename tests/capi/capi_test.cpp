// The C interface as a C caller meets it: through libnfpa.so, on a demo database file built
// beside it. Every refusal is checked for its code and its whole message.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ado/ado.h"
#include "nfpa/nfpa.h"
#include "platform/text.h"
#include "refdb/refdb.h"
#include "support/contents.h"
#include "support/server.h"

namespace {

using nlohmann::ordered_json;

// A demo database file of this test process (ctest runs the cases as processes side by
// side), built when made and removed when dropped.
struct DemoFile {
  std::string path;
  explicit DemoFile(const std::string& name = "demo")
      : path(testing::TempDir() + "nfpa_capi_" + name + "_" + std::to_string(getpid()) + ".db") {
    std::filesystem::remove(path);
    nfpa::Connection c("Provider=SQLite;Data Source=" + path + ";Create=Yes");
    c.Open();
    nfpa::refdb::build(c, true);
    c.Close();
  }
  ~DemoFile() { std::filesystem::remove(path); }
};

const std::string& demoFile() {
  static const DemoFile file;
  return file.path;
}

// What a call of the library answered: its code, its message and its output, each freed.
struct Answer {
  int code;
  std::optional<std::string> message;
  std::optional<std::string> output;
};

std::optional<std::string> taken(char* p) {
  if (!p) return std::nullopt;
  std::string s(p);
  nfpa_free(p);
  return s;
}

// Sets the library's outputs to garbage first, so that a NULL seen after the call is its own.
char* const kUnset = reinterpret_cast<char*>(1);

Answer call(nfpa_connection_t* handle, const char* method, const char* params) {
  char* output = kUnset;
  char* message = kUnset;
  const int code = nfpa_call(handle, method, params, &output, &message);
  return {code, taken(message), taken(output)};
}

class CInterface : public testing::Test {
 protected:
  void SetUp() override {
    char* message = kUnset;
    ASSERT_EQ(nfpa_open(("Provider=SQLite;Data Source=" + demoFile()).c_str(), &handle_, &message),
              NFPA_OK);
    EXPECT_EQ(message, nullptr);
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override { nfpa_close(handle_); }

  // A call by user 7 that must succeed; its output's result must be `expected`.
  // `params` may be an earlier call's whole output, whose params are then the input.
  ordered_json succeed(const char* method, ordered_json params, int expected = 0) {
    ordered_json& given = params.contains("result") ? params["params"] : params;
    given["invntBase_dados"] = "SQLSERVER";
    given["invntUsuario_internet_id"] = 7;
    const Answer a = call(handle_, method, params.dump().c_str());
    EXPECT_EQ(a.code, NFPA_OK) << a.message.value_or("");
    EXPECT_FALSE(a.message);
    if (!a.output) return {};
    const ordered_json out = ordered_json::parse(*a.output);
    EXPECT_EQ(out.value("result", -1), expected) << *a.output;
    EXPECT_FALSE(out["params"].contains("invntConecta_db"));
    return out;
  }

  nfpa_connection_t* handle_ = nullptr;
};

// A handle on a demo database of the test's own, with a connection of the test's beside it
// (the component's copy in the test, not libnfpa.so's) that reads the data and changes
// procedures.
class CInterfaceOwnDatabase : public CInterface {
 protected:
  void SetUp() override {
    char* message = kUnset;
    ASSERT_EQ(nfpa_open(("Provider=SQLite;Data Source=" + file_.path).c_str(), &handle_, &message),
              NFPA_OK);
    own_.Open();
  }
  nfpa::drivers::ResultSet query(const std::string& sql) { return own_.execute(sql).value(); }
  std::string contents() {
    auto q = [this](const std::string& sql) { return query(sql); };
    return nfpa::test::contentsOf(q, nfpa::test::tableNames(q, false));
  }
  void replaceBody(const std::string& name, const std::string& body) {
    std::string sql = "UPDATE STORED_PROCEDURES SET BODY = ";
    nfpa::text::appendQuoted(sql, body);
    sql += " WHERE NAME = ";
    nfpa::text::appendQuoted(sql, name);
    own_.execute(sql);
  }

  DemoFile file_{"own"};
  nfpa::Connection own_{"Provider=SQLite;Data Source=" + file_.path};
};

// A handle on a demo database of the test server's own, whose server is waited for no longer
// than 2 s a command (its process named by the connection's application name), and a
// connection of the test's beside it that reads the data. Its tests are named for the server,
// so that a run without one leaves them out.
class ServerCInterface : public CInterface {
 protected:
  void SetUp() override {
    const std::optional<std::string> server = nfpa::test::server::configured();
    ASSERT_TRUE(server) << "NFPA_TEST_SERVER names no server";
    database_ = nfpa::test::server::createDatabase(nfpa::test::server::Content::Demo);
    const std::string connection = nfpa::test::server::withDatabase(*server, database_);
    own_ = std::make_unique<nfpa::Connection>(connection);
    own_->Open();
    char* message = kUnset;
    ASSERT_EQ(nfpa_open((connection +
                         "Response Timeout=2000;pqopt={application_name=" + applicationName_ + "};")
                            .c_str(),
                        &handle_, &message),
              NFPA_OK)
        << taken(message).value_or("");
  }
  void TearDown() override {
    CInterface::TearDown();
    own_.reset();
    if (!database_.empty()) nfpa::test::server::dropDatabase(database_);
  }
  nfpa::drivers::ResultSet query(const std::string& sql) { return own_->execute(sql).value(); }
  std::string contents() {
    auto q = [this](const std::string& sql) { return query(sql); };
    return nfpa::test::contentsOf(q, nfpa::test::tableNames(q, true));
  }
  // The process of the test server that serves the handle's connection.
  int handlesServerProcess() {
    const nfpa::drivers::ResultSet pids = query(
        "SELECT pid FROM pg_stat_activity WHERE application_name = '" + applicationName_ + "'");
    return pids.rows.size() == 1 ? nfpa::toInt32(pids.rows[0][0]) : 0;
  }

  const std::string applicationName_ = "nfpa_capi_" + std::to_string(getpid());
  std::string database_;
  std::unique_ptr<nfpa::Connection> own_;
};

const ordered_json kReading = {{"INvntSolicit_Embarque_Container_ID", 1},
                               {"IOvntEmbarcador_id", 1},
                               {"IOvntEND_EMBARCADOR_ID", 1},
                               {"IOvntDestinatario_id", 2},
                               {"IOvntEND_DESTINATARIO_ID", 2}};

TEST_F(CInterface, ReadsARegistration) {
  const ordered_json out = succeed("gConsulta_NF_PA", kReading);
  const ordered_json& params = out["params"];
  // Every parameter but the connection, in the method's order.
  char* description = nullptr;
  ASSERT_EQ(nfpa_method("gConsulta_NF_PA", &description, nullptr), NFPA_OK);
  const ordered_json described = ordered_json::parse(*taken(description))["parameters"];
  ASSERT_EQ(params.size() + 1, described.size());
  std::vector<std::string> names;
  for (const ordered_json& d : described)
    if (d["name"] != "invntConecta_db") names.push_back(d["name"]);
  std::vector<std::string> answered;
  for (auto p = params.begin(); p != params.end(); ++p) answered.push_back(p.key());
  EXPECT_EQ(answered, names);
  EXPECT_TRUE(params["OUTvntNum_container"].is_string());
  EXPECT_FALSE(params["OUTvntNum_container"].get<std::string>().empty());
  EXPECT_TRUE(params["OUTmtzNota_Fiscal"].is_array());
  // The method's name is found without regard to case, the output named as the table spells it.
  EXPECT_EQ(succeed("GCONSULTA_NF_PA", kReading), out);
}

TEST_F(CInterface, RegistersTheExampleDeclaration) {
  char* message = kUnset;
  ASSERT_EQ(nfpa_set_decimal_separator(',', &message), NFPA_OK);
  EXPECT_EQ(message, nullptr);
  std::ifstream example(std::string(NFPA_EXAMPLES) + "/declaration.json");
  const ordered_json declaration = ordered_json::parse(example);

  // The question about NF-8002's values, then the confirmed declaration sent back.
  const ordered_json first = succeed("gGrava_NF_PA", declaration, 10);
  EXPECT_NE(first["params"]["outvntMsg_Ret"].get<std::string>().find("Nota Fiscal NF-8002 est"),
            std::string::npos);
  const ordered_json stored = succeed("gGrava_NF_PA", first);
  const ordered_json request = stored["params"]["IOvntSolicit_Embarque_Container_ID"];
  ASSERT_TRUE(request.is_number_integer()) << stored.dump();

  ordered_json reading = kReading;
  reading["INvntSolicit_Embarque_Container_ID"] = request;
  reading["IOvntEmbarcador_id"] = stored["params"]["INvntEmbarcador_ID"];
  reading["IOvntEND_EMBARCADOR_ID"] = stored["params"]["INvntEND_EMBARCADOR_ID"];
  const ordered_json read = succeed("gConsulta_NF_PA", reading);
  EXPECT_EQ(read["params"]["OUTvntNum_container"], "MSCU1234566");
  ASSERT_EQ(nfpa_set_decimal_separator('.', nullptr), NFPA_OK);
}

// What nfpa_route answered: its code and message, the status, the body and the headers.
struct Routed {
  int code;
  std::optional<std::string> message;
  int status;
  std::optional<std::string> body;
  ordered_json headers;
};

Routed route(nfpa_connection_t* handle, const char* verb, const std::string& target,
             const ordered_json& headers, const std::string& body) {
  char* answer = kUnset;
  char* names = kUnset;
  char* message = kUnset;
  int status = -1;
  const std::string headerText = headers.dump();
  const int code =
      nfpa_route(handle, verb, target.c_str(), headers.is_null() ? nullptr : headerText.c_str(),
                 body.empty() ? nullptr : body.c_str(), &status, &answer, &names, &message);
  const std::optional<std::string> n = taken(names);
  return {code, taken(message), status, taken(answer),
          n ? ordered_json::parse(*n) : ordered_json()};
}

// The /v2 routes without HTTP: the example declaration asked about, confirmed and stored (201,
// its Location read back), sent again with its key (the first answer), and a request the
// library cannot take.
TEST_F(CInterfaceOwnDatabase, RoutesTheDocumentsAsTheServiceDoes) {
  ASSERT_EQ(nfpa_set_decimal_separator(',', nullptr), NFPA_OK);
  std::ifstream example(std::string(NFPA_EXAMPLES) + "/declaration_v2.json");
  ordered_json declaration = ordered_json::parse(example);
  declaration["invoices"][1].erase("valuesConfirmed");  // as a front end first sends it

  const Routed asked = route(handle_, "POST", "/v2/declarations", nullptr, declaration.dump());
  ASSERT_EQ(asked.code, NFPA_OK) << asked.message.value_or("");
  EXPECT_EQ(asked.status, 409) << asked.body.value_or("");
  EXPECT_EQ(asked.headers["Content-Type"], "application/problem+json");
  EXPECT_EQ(ordered_json::parse(*asked.body)["confirm"], ordered_json::array({"/invoices/1"}));

  declaration["invoices"][1]["valuesConfirmed"] = true;
  const ordered_json key = {{"Idempotency-Key", "c-1"}, {"X-Request-Id", "capi-1"}};
  const Routed stored = route(handle_, "POST", "/v2/declarations", key, declaration.dump());
  ASSERT_EQ(stored.status, 201) << stored.body.value_or("");
  EXPECT_EQ(stored.headers["X-Request-Id"], "capi-1");
  const ordered_json document = ordered_json::parse(*stored.body);
  EXPECT_EQ(document["container"]["number"], "MSCU1234566");

  const Routed read =
      route(handle_, "GET", stored.headers["Location"].get<std::string>(), nullptr, "");
  ASSERT_EQ(read.status, 200) << read.body.value_or("");
  EXPECT_EQ(ordered_json::parse(*read.body), document);

  const Routed again = route(handle_, "POST", "/v2/declarations", key, declaration.dump());
  EXPECT_EQ(again.status, 201);
  EXPECT_EQ(again.body, stored.body);
  EXPECT_EQ(again.headers["Idempotent-Replayed"], "true");

  const Routed gone =
      route(handle_, "DELETE",
            "/v2/shipment-requests/" + document["requestId"].dump() + "/invoices", nullptr, "");
  EXPECT_EQ(gone.status, 204);
  EXPECT_EQ(gone.body, "");

  const Routed badHeaders = route(handle_, "GET", "/v2/bookings/1/shipper", {{"X-User-Id", 7}}, "");
  EXPECT_EQ(badHeaders.code, NFPA_BAD_INPUT);
  EXPECT_EQ(badHeaders.message, "header X-User-Id must be a text in headers_json");
  EXPECT_EQ(badHeaders.body, std::nullopt);
  char* answer = kUnset;
  int status = 0;
  EXPECT_EQ(nfpa_route(handle_, nullptr, "/v2/bookings/1/shipper", nullptr, nullptr, &status,
                       &answer, nullptr, nullptr),
            NFPA_INVALID_ARGUMENT);
  EXPECT_EQ(answer, nullptr);
  ASSERT_EQ(nfpa_set_decimal_separator('.', nullptr), NFPA_OK);
}

// A registration on a handle whose server stops answering (its process stopped, as a frozen
// machine looks) ends within the connection's Response Timeout, with the failure text of the
// routine whose command went unanswered, and stores nothing; the handle's connection, abandoned, is
// opened again by the next call, which stores the declaration.
TEST_F(ServerCInterface, ACallWhoseServerStopsAnsweringEndsAndTheNextOneReopens) {
  ASSERT_EQ(nfpa_set_decimal_separator(',', nullptr), NFPA_OK);
  struct Point {
    ~Point() { nfpa_set_decimal_separator('.', nullptr); }
  } point;
  std::ifstream example(std::string(NFPA_EXAMPLES) + "/declaration.json");
  const ordered_json confirmed = succeed("gGrava_NF_PA", ordered_json::parse(example), 10);
  const int pid = handlesServerProcess();
  ASSERT_NE(pid, 0);
  if (!nfpa::test::server::isLocalBackend(pid, database_))
    GTEST_SKIP() << "the test server does not run on this machine: its process cannot be stopped";
  const std::string before = contents();

  ordered_json failed;
  EXPECT_TRUE(nfpa::test::server::returnsWhileStopped(
      pid, std::chrono::seconds(32), [&] { failed = succeed("gGrava_NF_PA", confirmed, 10); }));
  EXPECT_EQ(failed["params"]["outvntMsg_Ret"],
            "Problema na Consulta do Parametro. Contacte o Administrador do Sistema.");
  EXPECT_EQ(contents(), before);

  const ordered_json stored = succeed("gGrava_NF_PA", confirmed);
  EXPECT_TRUE(stored["params"]["IOvntSolicit_Embarque_Container_ID"].is_number_integer())
      << stored.dump();
  EXPECT_NE(contents(), before);
}

// A registration made to fail past its checks, after its request and invoices were written:
// the database is as before, the parameters come back as sent, and so when sent again.
TEST_F(CInterfaceOwnDatabase, ARegistrationFailingHalfWayLeavesNothing) {
  ASSERT_EQ(nfpa_set_decimal_separator(',', nullptr), NFPA_OK);
  std::ifstream example(std::string(NFPA_EXAMPLES) + "/declaration.json");
  const ordered_json confirmed = succeed("gGrava_NF_PA", ordered_json::parse(example), 10);
  replaceBody("SP_512_INC_ITEM_NF_PA1", "SELECT * FROM NO_SUCH_TABLE;");
  const std::string before = contents();

  const ordered_json failed = succeed("gGrava_NF_PA", confirmed, 10);
  EXPECT_EQ(contents(), before);
  const nfpa::drivers::ResultSet log = query(
      "SELECT COALESCE(MSG01, '') || COALESCE(MSG02, '') || COALESCE(MSG03, '') || "
      "COALESCE(MSG04, '') || COALESCE(MSG05, '') FROM LOG_MSG ORDER BY LOG_MSG_ID");
  ASSERT_FALSE(log.rows.empty());
  EXPECT_NE(nfpa::text::toUpper(nfpa::toText(log.rows.back()[0])).find("NO_SUCH_TABLE"),
            std::string::npos);
  // The message aside, and the confirmation marks (column 11), which the next call must find.
  ordered_json asSent = confirmed["params"];
  asSent["outvntMsg_Ret"] = failed["params"]["outvntMsg_Ret"];
  asSent["mtzNotas_Fiscais"][11] = failed["params"]["mtzNotas_Fiscais"][11];
  for (auto it = asSent.begin(); it != asSent.end(); ++it)
    EXPECT_EQ(failed["params"][it.key()], it.value()) << it.key();

  succeed("gGrava_NF_PA", failed, 10);
  EXPECT_EQ(contents(), before);
  ASSERT_EQ(nfpa_set_decimal_separator('.', nullptr), NFPA_OK);
}

// A failed call whose log row the database does not take answers as it would have with the row
// written; nfpa_call_ex tells of the row, with the engine's error, and nfpa_call as before.
TEST_F(CInterfaceOwnDatabase, ALogRowNotWrittenIsToldByNfpaCallEx) {
  replaceBody("SP_512_CON_EMB_DEST_PA", "SELECT * FROM NO_SUCH_TABLE;");
  const std::string params = R"({"invntBase_dados": "SQLSERVER", "invntUsuario_internet_id": 7,)"
                             R"( "INvntSolicit_Embarque_Container_ID": 1})";
  struct Outcome {
    int code;
    std::optional<std::string> output, logErrors, message;
  };
  auto callEx = [&] {
    char* output = kUnset;
    char* logErrors = kUnset;
    char* message = kUnset;
    const int code = nfpa_call_ex(handle_, "gConsulta_Lista_Emb_Dest_PA", params.c_str(), &output,
                                  &logErrors, &message);
    return Outcome{code, taken(output), taken(logErrors), taken(message)};
  };

  const Outcome logged = callEx();
  ASSERT_EQ(logged.code, NFPA_OK) << logged.message.value_or("");
  EXPECT_FALSE(logged.logErrors);
  EXPECT_FALSE(logged.message);
  ASSERT_TRUE(logged.output);
  EXPECT_EQ(ordered_json::parse(*logged.output)["result"], 10);
  const nfpa::drivers::ResultSet rows = query(
      "SELECT COALESCE(MSG01, '') || COALESCE(MSG02, '') || COALESCE(MSG03, '') || "
      "COALESCE(MSG04, '') || COALESCE(MSG05, '') FROM LOG_MSG ORDER BY LOG_MSG_ID");
  ASSERT_EQ(rows.rows.size(), 1u);
  const std::string row = nfpa::toText(rows.rows[0][0]);

  own_.execute("ALTER TABLE LOG_MSG RENAME TO LOG_MSG_OFF");
  const Outcome lost = callEx();
  EXPECT_EQ(lost.code, NFPA_OK);
  EXPECT_FALSE(lost.message);
  EXPECT_EQ(lost.output, logged.output);
  EXPECT_EQ(lost.logErrors, "LOG_MSG row not written (no such table: LOG_MSG): " + row);

  // nfpa_call answers the same, and asks for nothing more.
  const Answer plain = call(handle_, "gConsulta_Lista_Emb_Dest_PA", params.c_str());
  EXPECT_EQ(plain.code, NFPA_OK);
  EXPECT_FALSE(plain.message);
  EXPECT_EQ(plain.output, logged.output);
  // Nor does nfpa_call_ex when log_errors is NULL.
  char* output = nullptr;
  EXPECT_EQ(nfpa_call_ex(handle_, "gConsulta_Lista_Emb_Dest_PA", params.c_str(), &output, nullptr,
                         nullptr),
            NFPA_OK);
  EXPECT_EQ(taken(output), logged.output);
}

TEST_F(CInterface, RefusesInputItCannotCall) {
  struct Case {
    const char* method;
    const char* params;
    int code;
    std::string message;  // whole, or its start when it ends with "..."
  };
  const Case cases[] = {
      {"gConsulta_NF_PA", "{\"INvntFlag_Consulta\": ", NFPA_BAD_INPUT,
       "malformed JSON in params_json: ..."},
      {"gConsulta_NF_PA", "", NFPA_BAD_INPUT,
       "no input in params_json: give one JSON object of the method's parameters ({} for none)"},
      {"gConsulta_NF_PA", "[1, 2]", NFPA_BAD_INPUT,
       "params_json must hold one JSON object whose keys are parameters of gConsulta_NF_PA, not "
       "array"},
      {"gExclui_NF_Todas_PA", "{\"INvntNope\": 1}", NFPA_BAD_INPUT,
       "unknown parameter \"INvntNope\" of gExclui_NF_Todas_PA; its parameters are: "
       "invntConecta_db, invntBase_dados, invntUsuario_internet_id, "
       "INvntSolicit_Embarque_Container_ID, outvntMsg_Ret, INvntAgendamento_Frac_ID"},
      {"gConsulta_NF_PA", "{\"INvntFlag_Consulta\": [[1], [2, 3]]}", NFPA_BAD_INPUT,
       "parameter INvntFlag_Consulta: ..."},
      {"gConsulta_NF_PA", R"({"INvntFlag_Consulta": "N", "INvntFlag_Consulta": "S"})",
       NFPA_BAD_INPUT,
       "malformed JSON in params_json: the name \"INvntFlag_Consulta\" is given twice in one "
       "object"},
      {"gConsulta_NF_PA",
       R"({"result": 0, "params": {"INvntFlag_Consulta": 1, "INvntFlag_Consulta": 2}})",
       NFPA_BAD_INPUT,
       "malformed JSON in params_json: the name \"INvntFlag_Consulta\" is given twice in one "
       "object"},
      {"gConsulta_NF_PA", R"({"INvntFlag_Consulta": [[1, {"$int16": 1, "$int16": 2}]]})",
       NFPA_BAD_INPUT,
       "parameter INvntFlag_Consulta: malformed JSON in params_json: the name \"$int16\" is "
       "given twice in one object"},
      {"gConsulta_NF_PA", "{\"invntConecta_db\": \"Provider=SQLite;Data Source=x.db\"}",
       NFPA_BAD_INPUT,
       "parameter invntConecta_db is the handle's own: a call runs on the handle's connection"},
      {"gNo_Such_Method", "{}", NFPA_UNKNOWN_METHOD,
       "unknown method \"gNo_Such_Method\" (nfpa_methods lists them)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    const Answer a = call(handle_, c.method, c.params);
    EXPECT_EQ(a.code, c.code);
    EXPECT_FALSE(a.output);
    ASSERT_TRUE(a.message);
    if (c.message.ends_with("..."))
      EXPECT_TRUE(a.message->starts_with(c.message.substr(0, c.message.size() - 3))) << *a.message;
    else
      EXPECT_EQ(*a.message, c.message);
  }
  // A refusal leaves the handle as it was.
  succeed("gConsulta_NF_PA", kReading);
}

TEST_F(CInterface, RefusesNullArguments) {
  char* json = kUnset;
  struct Case {
    std::string name;
    int (*run)(nfpa_connection_t* handle, char** json, char** message);
    std::string message;
  };
  const Case cases[] = {
      {"call without handle",
       [](nfpa_connection_t*, char** j, char** m) {
         return nfpa_call(nullptr, "gConsulta_NF_PA", "{}", j, m);
       },
       "connection is NULL"},
      {"call without method",
       [](nfpa_connection_t* h, char** j, char** m) { return nfpa_call(h, nullptr, "{}", j, m); },
       "method is NULL"},
      {"call without params",
       [](nfpa_connection_t* h, char** j, char** m) {
         return nfpa_call(h, "gConsulta_NF_PA", nullptr, j, m);
       },
       "params_json is NULL"},
      {"call without output",
       [](nfpa_connection_t* h, char**, char** m) {
         return nfpa_call(h, "gConsulta_NF_PA", "{}", nullptr, m);
       },
       "output_json is NULL"},
      {"open without connection string",
       [](nfpa_connection_t*, char**, char** m) {
         nfpa_connection_t* h = nullptr;
         return nfpa_open(nullptr, &h, m);
       },
       "connection_string is NULL"},
      {"open without out",
       [](nfpa_connection_t*, char**, char** m) {
         return nfpa_open("Provider=SQLite", nullptr, m);
       },
       "out is NULL"},
      {"methods without json",
       [](nfpa_connection_t*, char**, char** m) { return nfpa_methods(nullptr, m); },
       "json is NULL"},
      {"method without name",
       [](nfpa_connection_t*, char** j, char** m) { return nfpa_method(nullptr, j, m); },
       "name is NULL"},
      {"separator neither comma nor point",
       [](nfpa_connection_t*, char**, char** m) { return nfpa_set_decimal_separator(';', m); },
       "the decimal separator is ',' or '.', not ;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char* message = kUnset;
    json = kUnset;
    EXPECT_EQ(c.run(handle_, &json, &message), NFPA_INVALID_ARGUMENT);
    EXPECT_EQ(taken(message), c.message);
    if (json != kUnset) {
      EXPECT_EQ(json, nullptr);
    }
    // The caller that wants no message gets the code alone.
    EXPECT_EQ(c.run(handle_, &json, nullptr), NFPA_INVALID_ARGUMENT);
  }
  nfpa_close(nullptr);
  nfpa_free(nullptr);
}

TEST(CInterfaceOpen, RefusesADatabaseItCannotOpen) {
  struct Case {
    std::string connection;
    std::string message;  // the start of it
  };
  const Case cases[] = {
      {"Provider=SQLite;Data Source=/nonexistent/folder/nfpa.db", "cannot open the connection: "},
      {"Provider=Nope;Data Source=x", "cannot open the connection: "},
      {"Provider=ODBC;Driver={No Such Driver};UID=u;PWD=s3cr3t-word;",
       "cannot open the connection: "},
      // Told in the message as they are: nothing to mask (an empty one is found everywhere).
      {"garbage", "cannot open the connection: "},
      {"", "cannot open the connection: "},
      {"Provider=ODBC;DSN=nosuch", "cannot open the connection: "},
      // A password in any form the connection string may hold it: quoted, braced, in a URI,
      // inside a braced Driver value that the driver manager quotes back ("Can't open lib").
      {"Provider=ODBC;DSN=nosuch;UID=u;PWD=\"x;s3cr3t-word\"", "cannot open the connection: "},
      {"Provider=ODBC;DSN=nosuch;PWD='x;s3cr3t-word'", "cannot open the connection: "},
      {"Provider=ODBC;DSN=nosuch;PWD={x;s3cr3t-word}}}", "cannot open the connection: "},
      {"Provider=ODBC;DSN=nosuch;Database=postgresql://u:s3cr3t-word@h/db",
       "cannot open the connection: "},
      {"Provider=ODBC;DSN=nosuch;pqopt={dbname=postgresql://u:s3cr3t-word@h/db}",
       "cannot open the connection: "},
      {"Provider=ODBC;Driver={nosuch;PWD=s3cr3t-word}", "cannot open the connection: "},
      {"Provider={Nope;PWD=s3cr3t-word}", "cannot open the connection: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connection);
    nfpa_connection_t* handle = reinterpret_cast<nfpa_connection_t*>(1);
    char* message = kUnset;
    EXPECT_EQ(nfpa_open(c.connection.c_str(), &handle, &message), NFPA_CONNECTION_FAILED);
    EXPECT_EQ(handle, nullptr);  // no handle but an open one is ever returned
    const std::optional<std::string> text = taken(message);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with(c.message)) << *text;
    EXPECT_GT(text->size(), c.message.size()) << "the driver's reason follows";
    EXPECT_EQ(text->find("s3cr3t-word"), std::string::npos) << *text;
  }
}

TEST(CInterfaceMethods, DescribesTheMethodTable) {
  char* json = kUnset;
  char* message = kUnset;
  ASSERT_EQ(nfpa_methods(&json, &message), NFPA_OK);
  EXPECT_EQ(message, nullptr);
  const ordered_json list = ordered_json::parse(*taken(json));
  ASSERT_EQ(list["methods"].size(), 10u);
  EXPECT_EQ(list["methods"][0]["name"], "gGrava_Item_NF_PA");
  EXPECT_EQ(list["methods"][9]["dispid"], 10);

  ASSERT_EQ(nfpa_method("gconsulta_lista_emb_dest_pa", &json, &message), NFPA_OK);
  const ordered_json one = ordered_json::parse(*taken(json));
  EXPECT_EQ(one["name"], "gConsulta_Lista_Emb_Dest_PA");
  EXPECT_EQ(one["parameters"][2]["name"], "invntConecta_db");

  EXPECT_EQ(nfpa_method("gNope", &json, &message), NFPA_UNKNOWN_METHOD);
  EXPECT_EQ(json, nullptr);
  EXPECT_EQ(taken(message), "unknown method \"gNope\" (nfpa_methods lists them)");

  const std::string version = nfpa_version();
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
  EXPECT_EQ(nfpa_version(), nfpa_version());  // a static string
}

// Closing a handle twice and calling on a closed one are the caller's errors, which the library
// catches: the call answers NFPA_CLOSED and the second close does nothing, and neither reaches
// the handle opened since, which takes the closed one's place in the library.
TEST(CInterfaceClose, AClosedHandleIsKnownAsClosed) {
  const std::string connection = "Provider=SQLite;Data Source=" + demoFile();
  const std::string params = [] {
    ordered_json p = kReading;
    p["invntUsuario_internet_id"] = 7;
    return p.dump();
  }();
  nfpa_connection_t* closed = nullptr;
  ASSERT_EQ(nfpa_open(connection.c_str(), &closed, nullptr), NFPA_OK);
  ASSERT_EQ(call(closed, "gConsulta_NF_PA", params.c_str()).code, NFPA_OK);
  nfpa_close(closed);
  nfpa_connection_t* open = nullptr;
  ASSERT_EQ(nfpa_open(connection.c_str(), &open, nullptr), NFPA_OK);
  EXPECT_NE(open, closed);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const Answer refused = call(closed, "gConsulta_NF_PA", params.c_str());
    EXPECT_EQ(refused.code, NFPA_CLOSED);
    EXPECT_EQ(refused.message, "the handle is closed (nfpa_close): nfpa_open opens another");
    EXPECT_FALSE(refused.output);
    char* output = kUnset;
    char* logErrors = kUnset;
    EXPECT_EQ(nfpa_call_ex(closed, "gConsulta_NF_PA", params.c_str(), &output, &logErrors, nullptr),
              NFPA_CLOSED);
    EXPECT_EQ(output, nullptr);
    EXPECT_EQ(logErrors, nullptr);
    nfpa_close(closed);  // again
    const Answer served = call(open, "gConsulta_NF_PA", params.c_str());
    EXPECT_EQ(served.code, NFPA_OK) << served.message.value_or("");
  }
  nfpa_close(open);
  EXPECT_EQ(call(open, "gConsulta_NF_PA", params.c_str()).code, NFPA_CLOSED);
}

// What a call holds at its peak, for one long value, as ru_maxrss tells it in a child process of
// its own: its highest resident size after the call less the same before it, with the handle
// open, warmed by a call of the same shape, and the input built.
struct CallPeak {
  int code = -1;
  std::size_t output = 0;  // the answer's size
  std::size_t grown = 0;   // bytes
};

CallPeak peakOfCall(const std::string& head, const std::string& unit, std::size_t units,
                    const std::string& tail) {
  auto input = [&](std::size_t n) {
    std::string text;
    text.reserve(head.size() + unit.size() * n + tail.size());
    text += head;
    for (std::size_t i = 0; i < n; ++i) text += unit;
    text += tail;
    return text;
  };
  auto residentPeak = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
  };
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    CallPeak peak;
    nfpa_connection_t* handle = nullptr;
    if (nfpa_open(("Provider=SQLite;Data Source=" + demoFile()).c_str(), &handle, nullptr) ==
        NFPA_OK) {
      char* output = nullptr;
      nfpa_call(handle, "gConsulta_Lista_Emb_Dest_PA", input(1000).c_str(), &output, nullptr);
      nfpa_free(output);
      const std::string text = input(units);
      const std::size_t before = residentPeak();
      output = nullptr;
      peak.code = nfpa_call(handle, "gConsulta_Lista_Emb_Dest_PA", text.c_str(), &output, nullptr);
      peak.grown = residentPeak() - before;
      peak.output = output ? std::strlen(output) : 0;
    }
    const bool written = write(fds[1], &peak, sizeof peak) == sizeof peak;
    _exit(written ? 0 : 1);
  }
  close(fds[1]);
  CallPeak peak;
  const bool read = ::read(fds[0], &peak, sizeof peak) == sizeof peak;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return read ? peak : CallPeak{};
}

// The bounds nfpa.h states on what a call holds besides params_json: 2 bytes per byte of a text,
// 32 per byte of a matrix of one-digit numbers. The values are an output parameter, which the
// reading method, refusing a call without a request, leaves as sent: into the answer.
TEST(CInterfaceMemory, ACallHoldsAtMostWhatTheHeaderStates) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer keeps freed memory for a while and adds its own: the bound is "
                  "the plain build's";
#endif
  // The margin over the bound: more than the constant costs of a call (the library's caches,
  // a parser's buffers, a few MB), far less than a copy of the 64 MB text.
  constexpr std::size_t kMargin = 16 << 20;
  const std::string head = R"({"OUTarrEmbarcador_Destinatario": )";
  const struct {
    const char* what;
    std::string head, unit;
    std::size_t units;
    std::string tail;
    std::size_t perByte;
  } cases[] = {
      // 64 MB of text: one more copy of it would be four times the margin.
      {"a text of 64 MB", head + '"', "a", 64 << 20, "\"}", 2},
      // 8 MB of input: 4 million elements, 256 MB at the bound.
      {"a matrix of 4 million one-digit numbers", head + "[[", "0,", 4 << 20, "0]]}", 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CallPeak peak = peakOfCall(c.head, c.unit, c.units, c.tail);
    ASSERT_EQ(peak.code, NFPA_OK);
    const std::size_t input = c.head.size() + c.unit.size() * c.units + c.tail.size();
    EXPECT_GE(peak.output, input - c.head.size());  // the value is in the answer
    EXPECT_LE(peak.grown, c.perByte * input + kMargin)
        << "held " << static_cast<double>(peak.grown) / static_cast<double>(input)
        << " bytes per byte of input";
  }
}

// Eight threads, each with its own handle, make calls at once; then eight share one handle,
// whose lock serves them in turn. Every call answers whole.
TEST(CInterfaceThreads, CallsRunAtOnce) {
  const std::string connection = "Provider=SQLite;Data Source=" + demoFile();
  const std::string params = [] {
    ordered_json p = kReading;
    p["invntUsuario_internet_id"] = 7;
    return p.dump();
  }();
  constexpr int kThreads = 8, kCalls = 5;

  auto run = [&](std::vector<nfpa_connection_t*> handles) {
    std::vector<std::vector<std::string>> outputs(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kCalls; ++i) {
          const Answer a = call(handles[t % handles.size()], "gConsulta_NF_PA", params.c_str());
          outputs[t].push_back(a.code == NFPA_OK ? a.output.value_or("no output")
                                                 : "code " + std::to_string(a.code) + ": " +
                                                       a.message.value_or(""));
        }
      });
    for (std::thread& t : threads) t.join();
    return outputs;
  };

  std::vector<nfpa_connection_t*> own(kThreads, nullptr);
  for (nfpa_connection_t*& h : own) ASSERT_EQ(nfpa_open(connection.c_str(), &h, nullptr), NFPA_OK);
  const auto apart = run(own);
  nfpa_connection_t* shared = own[0];
  const auto together = run({shared});
  for (nfpa_connection_t* h : own) nfpa_close(h);

  const std::string expected = apart[0][0];
  EXPECT_EQ(ordered_json::parse(expected).value("result", -1), 0) << expected;
  for (const auto& outputs : {apart, together})
    for (const auto& thread : outputs) {
      ASSERT_EQ(thread.size(), static_cast<std::size_t>(kCalls));
      for (const std::string& output : thread) EXPECT_EQ(output, expected);
    }
}

// nfpa_open, nfpa_methods, nfpa_method and nfpa_version from any thread at any time, from the
// library's first use on: four threads make calls, each on a handle of its own, while four
// others open and close handles and read the descriptions. Every answer is the one the same
// function gives alone afterwards.
TEST(CInterfaceThreads, OpenAndDescriptionsRunBesideCalls) {
  const std::string connection = "Provider=SQLite;Data Source=" + demoFile();
  ordered_json reading = kReading;
  reading["invntUsuario_internet_id"] = 7;
  const std::string params = reading.dump();
  constexpr int kThreads = 4, kRounds = 5;

  auto callOnce = [&](nfpa_connection_t* handle) {
    const Answer a = call(handle, "gConsulta_NF_PA", params.c_str());
    return a.output.value_or("code " + std::to_string(a.code) + ": " + a.message.value_or(""));
  };
  auto describe = [&] {
    nfpa_connection_t* handle = nullptr;
    std::string seen =
        nfpa_open(connection.c_str(), &handle, nullptr) == NFPA_OK ? "opened\n" : "not opened\n";
    nfpa_close(handle);
    char* json = nullptr;
    seen += nfpa_methods(&json, nullptr) == NFPA_OK ? *taken(json) : "no list\n";
    seen += nfpa_method("gConsulta_NF_PA", &json, nullptr) == NFPA_OK ? *taken(json) : "none\n";
    return seen + nfpa_version();
  };

  std::vector<std::vector<std::string>> calls(kThreads), described(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      nfpa_connection_t* handle = nullptr;
      if (nfpa_open(connection.c_str(), &handle, nullptr) != NFPA_OK) return;
      for (int i = 0; i < kRounds; ++i) calls[t].push_back(callOnce(handle));
      nfpa_close(handle);
    });
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) described[t].push_back(describe());
    });
  }
  for (std::thread& t : threads) t.join();

  nfpa_connection_t* handle = nullptr;
  ASSERT_EQ(nfpa_open(connection.c_str(), &handle, nullptr), NFPA_OK);
  const std::string expectedCall = callOnce(handle);
  nfpa_close(handle);
  EXPECT_EQ(ordered_json::parse(expectedCall).value("result", -1), 0) << expectedCall;
  const std::string expectedDescription = describe();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(calls[t], std::vector<std::string>(kRounds, expectedCall)) << t;
    EXPECT_EQ(described[t], std::vector<std::string>(kRounds, expectedDescription)) << t;
  }
}

}  // namespace
