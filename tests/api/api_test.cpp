// The /v2 API on both engines: declarations as documents, one answer per outcome, and
// the database as before after every refusal.
#include "host/api.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "ado/ado.h"
#include "drivers/driver.h"
#include "refdb/refdb.h"
#include "support/fixture.h"
#include "support/server.h"

namespace nfpa::host {
namespace {

using nlohmann::ordered_json;

ordered_json exampleDeclaration() {
  std::ifstream in(std::string(NFPA_EXAMPLES) + "/declaration_v2.json");
  return ordered_json::parse(in);
}

struct Answer {
  int status;
  ordered_json body;
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> headers;

  std::string header(std::string_view name) const {
    for (const auto& [key, value] : headers)
      if (key == name) return value;
    return {};
  }
};

class ApiTest : public testing::Test {
 protected:
  test::Database db;
  test::DecimalSeparator comma{','};
  Workers workers{db.connectionString(), 1};
  Api api{workers, ApiOptions{}};

  Answer send(std::string_view verb, std::string_view target, const ordered_json& body = nullptr,
              std::vector<std::pair<std::string, std::string>> headers = {}) {
    const std::string text = body.is_null() ? "" : body.dump();
    headers.emplace_back("X-User-Id", "7");
    ApiAnswer a = api.handle(ApiRequest{verb, target, std::move(headers), text, "req-1"});
    Answer answer{a.status, nullptr, a.contentType, a.headers};
    if (!a.body.empty()) answer.body = ordered_json::parse(a.body);
    return answer;
  }
  Answer post(std::string_view target, const ordered_json& body) {
    return send("POST", target, body);
  }

  // The example declaration, its second invoice confirmed, stored: the answer.
  Answer store() {
    ordered_json declaration = exampleDeclaration();
    declaration["invoices"][1]["valuesConfirmed"] = true;
    Answer stored = post("/v2/declarations", declaration);
    EXPECT_EQ(stored.status, 201) << stored.body.dump(2);
    return stored;
  }
};

// Every field sent comes back at the same place, with the value sent (numbers as numbers).
void expectContains(const ordered_json& stored, const ordered_json& sent, const std::string& at) {
  if (sent.is_object()) {
    for (auto& [key, value] : sent.items())
      if (key != "new" && key != "municipalityId" && !(at.empty() && key == "schedulingId"))
        expectContains(stored.contains(key) ? stored[key] : ordered_json(), value, at + "/" + key);
  } else if (sent.is_array()) {
    ASSERT_TRUE(stored.is_array()) << at;
    ASSERT_EQ(stored.size(), sent.size()) << at;
    for (std::size_t i = 0; i < sent.size(); ++i)
      expectContains(stored[i], sent[i], at + "/" + std::to_string(i));
  } else {
    EXPECT_EQ(stored, sent) << at;
  }
}

// The road of a registration: the question, the confirmation, the read-back, the update that
// adds no row, a row emptied.
TEST_F(ApiTest, TheRegistrationRoad) {
  const std::string before = db.contents();
  ordered_json declaration = exampleDeclaration();
  declaration["invoices"][1].erase("valuesConfirmed");  // as a front end first sends it

  // 1. NF-8002's insured value differs from its value of the goods: 409 names it; nothing is
  //    stored.
  Answer asked = post("/v2/declarations", declaration);
  ASSERT_EQ(asked.status, 409) << asked.body.dump(2);
  EXPECT_EQ(asked.contentType, "application/problem+json");
  EXPECT_EQ(asked.body["confirm"], ordered_json::array({"/invoices/1"}));
  EXPECT_EQ(asked.body["type"], "urn:nfpa:problem:confirmation-needed");
  EXPECT_TRUE(asked.body["detail"].get<std::string>().starts_with(
      "O Valor informado nos campos Val. Mercadoria e Val. Averbado da Nota Fiscal NF-8002"));
  EXPECT_EQ(asked.body["requestId"], "req-1");
  EXPECT_EQ(db.contents(), before);

  // 2. Confirmed: 201, every new id, and each field where it was sent.
  declaration["invoices"][1]["valuesConfirmed"] = true;
  Answer stored = post("/v2/declarations", declaration);
  ASSERT_EQ(stored.status, 201) << stored.body.dump(2);
  const ordered_json& doc = stored.body;
  ASSERT_TRUE(doc["requestId"].is_number_integer());
  for (const ordered_json& invoice : doc["invoices"]) {
    EXPECT_GT(invoice["id"].get<int>(), 0);
    EXPECT_GT(invoice["transportDocumentId"].get<int>(), 0);
  }
  EXPECT_GT(doc["shipper"]["id"].get<int>(), 0);
  EXPECT_EQ(doc["invoices"][0]["items"][1]["id"].is_number_integer(), true);
  ordered_json sent = declaration;
  sent["shipper"].erase("new");
  for (ordered_json& invoice : sent["invoices"]) invoice["valuesConfirmed"] = true;
  expectContains(doc, sent, "");
  EXPECT_EQ(stored.header("Location"), "/v2/shipment-requests/" + doc["requestId"].dump() +
                                           "/declaration?shipperId=" + doc["shipper"]["id"].dump() +
                                           "&recipientId=2");

  // 3. Read back at its Location: the same document.
  Answer read = send("GET", stored.header("Location"));
  ASSERT_EQ(read.status, 200) << read.body.dump(2);
  EXPECT_EQ(read.body, doc);

  // 4. Sent back as it came: an update that adds no row.
  const std::string counts = db.rowCounts();
  Answer updated = post("/v2/declarations", read.body);
  ASSERT_EQ(updated.status, 200) << updated.body.dump(2);
  EXPECT_EQ(updated.body, doc);
  EXPECT_EQ(db.rowCounts(), counts);

  // 5. An item emptied (its id kept): deleted.
  ordered_json emptied = read.body;
  ordered_json& item = emptied["invoices"][0]["items"][1];
  item = {{"id", item["id"]}};
  Answer shrunk = post("/v2/declarations", emptied);
  ASSERT_EQ(shrunk.status, 200) << shrunk.body.dump(2);
  EXPECT_EQ(shrunk.body["invoices"][0]["items"].size(), 1u);
  EXPECT_EQ(countOf(db, "ITEM_NOTA_FISCAL WHERE ITEM_NOTA_FISCAL_ID = " + item["id"].dump()), 0);
}

// A refusal answers 422 with the component's message and the field it names, and leaves the
// database as it was.
TEST_F(ApiTest, ARefusalPointsAtTheFieldItNames) {
  struct Case {
    const char* name;
    void (*change)(ordered_json&);
    const char* type;
    const char* pointer;
    const char* detail;  // the message begins so
  } cases[] = {
      {"weight missing", [](ordered_json& d) { d["invoices"][2].erase("grossWeight"); }, "refused",
       "/invoices/2/grossWeight", "Preencha Peso Carga - Linha 3"},
      {"number too long", [](ordered_json& d) { d["invoices"][0]["number"] = "NF-80010000"; },
       "refused", "/invoices/0/number",
       "Preencha Nota Fiscal - Linha 1  com, no máximo, 10 caracteres."},
      {"number twice", [](ordered_json& d) { d["invoices"][2]["number"] = "NF-8001"; }, "refused",
       "/invoices/2/number", "A Nota Fiscal NF-8001 - Linha 3"},
      {"NCM of 3 digits", [](ordered_json& d) { d["invoices"][1]["ncm"] = "840"; }, "refused",
       "/invoices/1/ncm", "O campo NCM da linha 2 deve conter 4 dígitos."},
      {"check digit", [](ordered_json& d) { d["container"]["number"] = "MSCU1234567"; }, "refused",
       "/container/number", "O dígito verificador do container"},
      {"no seal", [](ordered_json& d) { d["container"].erase("seals"); }, "refused",
       "/container/seals", "Preecha pelo menos um dos campos do lacre"},
      {"no booking", [](ordered_json& d) { d.erase("bookingId"); }, "refused", "/bookingId",
       "Preencha Booking"},
      {"tare too large", [](ordered_json& d) { d["container"]["tare"] = 1e14; }, "refused",
       "/container/tare", "Tara deve ser igual ou menor que"},
      {"new party without a name", [](ordered_json& d) { d["shipper"].erase("name"); }, "refused",
       "/shipper/name", "Preencha Nome"},
      {"no invoice", [](ordered_json& d) { d["invoices"] = ordered_json::array(); }, "refused",
       "/invoices", "Informe ao menos uma Nota Fiscal"},
      {"tare as text", [](ordered_json& d) { d["container"]["tare"] = "2200,5"; }, "invalid",
       "/container/tare", "container/tare must be a number"},
      {"negative id", [](ordered_json& d) { d["recipient"]["id"] = -2; }, "invalid",
       "/recipient/id", "recipient/id must be an identifier"},
      {"unknown field", [](ordered_json& d) { d["invoices"][0]["weight"] = 1; }, "invalid",
       "/invoices/0/weight", "no such field: invoices/0/weight"},
      {"items not a list", [](ordered_json& d) { d["invoices"][0]["items"] = 3; }, "invalid",
       "/invoices/0/items", "an array of objects is expected here"},
  };
  const std::string before = db.contents();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ordered_json declaration = exampleDeclaration();
    declaration["invoices"][1]["valuesConfirmed"] = true;
    c.change(declaration);
    Answer refused = post("/v2/declarations", declaration);
    EXPECT_EQ(refused.status, 422) << refused.body.dump(2);
    EXPECT_EQ(refused.contentType, "application/problem+json");
    EXPECT_EQ(refused.body["type"], std::string("urn:nfpa:problem:") + c.type);
    EXPECT_EQ(refused.body.value("pointer", ""), c.pointer) << refused.body.dump(2);
    EXPECT_TRUE(refused.body["detail"].get<std::string>().starts_with(c.detail))
        << refused.body.dump(2);
    EXPECT_EQ(db.contents(), before);
  }
}

// A procedure that fails half way: 500 with the method's message and the request's id, the
// detail in the log, nothing stored.
TEST_F(ApiTest, ATechnicalFailureIsA500AndStoresNothing) {
  db.replaceBody("SP_512_INC_ITEM_NF_PA1", "SELECT * FROM NO_SUCH_TABLE;");
  const std::string before = db.contents();
  ordered_json declaration = exampleDeclaration();
  declaration["invoices"][1]["valuesConfirmed"] = true;
  const long logged = countOf(db, "LOG_MSG");
  Answer failed = post("/v2/declarations", declaration);
  EXPECT_EQ(failed.status, 500) << failed.body.dump(2);
  EXPECT_EQ(failed.body["type"], "urn:nfpa:problem:failed");
  EXPECT_EQ(failed.body["requestId"], "req-1");
  EXPECT_FALSE(failed.body.contains("pointer"));
  EXPECT_GT(countOf(db, "LOG_MSG"), logged);
  EXPECT_EQ(db.contents(), before);
}

// Paths: an id is digits only, 1 to 999999999; a known path with another verb is 405.
TEST_F(ApiTest, PathsTakeIdsOnly) {
  struct Case {
    const char* verb;
    const char* target;
    int status;
  } cases[] = {
      {"GET", "/v2/shipment-requests/1a/declaration", 404},
      {"GET", "/v2/shipment-requests/0/declaration", 404},
      {"GET", "/v2/shipment-requests/1234567890/declaration", 404},
      {"GET", "/v2/shipment-requests/-1/pairs", 404},
      {"DELETE", "/v2/shipment-requests/1/invoices/2x", 404},
      {"GET", "/v2/shipment-requests/99/declaration", 404},
      {"GET", "/v2/nothing", 404},
      {"PUT", "/v2/declarations", 405},
      {"GET", "/v2/shipment-requests/1/invoices", 405},
      {"GET", "/v2/shipment-requests/1/declaration?shipperId=x", 400},
  };
  const std::string before = db.contents();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.verb) + " " + c.target);
    Answer a = send(c.verb, c.target);
    EXPECT_EQ(a.status, c.status) << a.body.dump(2);
    EXPECT_EQ(a.contentType, "application/problem+json");
    if (c.status == 405) {
      EXPECT_FALSE(a.header("Allow").empty());
    }
  }
  EXPECT_EQ(db.contents(), before);
}

// Deleting: one invoice by its transport document, then every other one of the request.
TEST_F(ApiTest, DeletingInvoices) {
  const ordered_json doc = store().body;
  const std::string request = "/v2/shipment-requests/" + doc["requestId"].dump();
  const ordered_json& first = doc["invoices"][0];
  Answer one = send("DELETE", request + "/invoices/" + first["transportDocumentId"].dump());
  EXPECT_EQ(one.status, 204);
  EXPECT_EQ(countOf(db, "NOTA_FISCAL WHERE NOTA_FISCAL_ID = " + first["id"].dump()), 0);
  EXPECT_EQ(countOf(db, "NOTA_FISCAL WHERE NOTA_FISCAL_ID = " + doc["invoices"][1]["id"].dump()),
            1);
  Answer all = send("DELETE", request + "/invoices");
  EXPECT_EQ(all.status, 204);
  EXPECT_EQ(countOf(db, "NOTA_FISCAL WHERE NOTA_FISCAL_ID = " + doc["invoices"][1]["id"].dump()),
            0);
}

// The EDI road: the shipper's invoices listed, taken over into a new request, the request's
// pairs read, its invoices deleted: listed as pending again.
TEST_F(ApiTest, TheEdiRoad) {
  const ordered_json container = {{"number", "TCLU9876543"},
                                  {"typeId", 1},
                                  {"tare", 2200},
                                  {"seals", {{"shippingLine", "CM7000001"}}}};
  const ordered_json listing = {{"stateRegistration", "110042490114"},
                                {"serviceOrderId", 1},
                                {"bookingId", 1},
                                {"voyageId", 1},
                                {"container", container}};
  Answer listed = post("/v2/shippers/1/edi-invoice-listings", listing);
  ASSERT_EQ(listed.status, 200) << listed.body.dump(2);
  ASSERT_EQ(listed.body["invoices"].size(), 2u);
  EXPECT_EQ(listed.body["invoices"][0]["issued"], "2024-11-07");
  EXPECT_EQ(listed.body["invoices"][1]["recipient"]["id"], 3);

  ordered_json invoices = ordered_json::array();
  for (const ordered_json& i : listed.body["invoices"])
    invoices.push_back({{"id", i["id"]},
                        {"number", i["number"]},
                        {"recipient",
                         {{"id", i["recipient"]["id"]},
                          {"addressId", i["recipient"]["addressId"]},
                          {"stateRegistration", i["recipient"]["stateRegistration"]}}},
                        {"declaredValue", i["declaredValue"]},
                        {"grossWeight", i["grossWeight"]},
                        {"packages", i["packages"]},
                        {"volume", i["volume"]}});
  ordered_json takeover = {{"bookingId", 1},
                           {"serviceOrderId", 1},
                           {"voyageId", 1},
                           {"redispatch", false},
                           {"stateRegistration", "110042490114"},
                           {"addressId", 1},
                           {"container",
                            {{"id", listed.body["containerId"]},
                             {"typeId", 1},
                             {"tare", 2200},
                             {"seals", {{"shippingLine", "CM7000001"}}}}},
                           {"invoices", invoices}};
  Answer taken = post("/v2/shippers/1/edi-invoice-takeovers", takeover);
  ASSERT_EQ(taken.status, 201) << taken.body.dump(2);
  const std::string request = "/v2/shipment-requests/" + taken.body["requestId"].dump();
  EXPECT_EQ(taken.header("Location"), request + "/pairs");

  Answer pairs = send("GET", request + "/pairs");
  ASSERT_EQ(pairs.status, 200) << pairs.body.dump(2);
  ASSERT_EQ(pairs.body["pairs"].size(), 2u);
  EXPECT_EQ(pairs.body["pairs"][0]["shipper"]["id"], 1);

  Answer read = send("GET", request + "/declaration?shipperId=1&recipientId=2");
  ASSERT_EQ(read.status, 200) << read.body.dump(2);
  EXPECT_EQ(read.body["invoices"].size(), 1u);
  EXPECT_EQ(read.body["invoices"][0]["number"], "000140");

  EXPECT_EQ(send("DELETE", request + "/invoices").status, 204);
  ordered_json onTheRequest = listing;
  onTheRequest["requestId"] = taken.body["requestId"];
  Answer again = post("/v2/shippers/1/edi-invoice-listings", onTheRequest);
  EXPECT_EQ(again.body["invoices"].size(), 2u) << again.body.dump(2);
}

// The booking's shipper; a booking with none is 404.
TEST_F(ApiTest, TheBookingsShipper) {
  Answer shipper = send("GET", "/v2/bookings/1/shipper");
  ASSERT_EQ(shipper.status, 200) << shipper.body.dump(2);
  EXPECT_EQ(shipper.body["id"], 1);
  EXPECT_EQ(shipper.body["stateRegistration"], "110042490114");
  EXPECT_EQ(shipper.body["ediInvoiceCount"], 2);
  EXPECT_EQ(send("GET", "/v2/bookings/999/shipper").status, 404);
}

// An invoice's items saved on their own: new ones answer 201 with their ids; sent back, 200.
TEST_F(ApiTest, AnInvoicesItems) {
  const ordered_json doc = store().body;
  const std::string items = "/v2/invoices/" + doc["invoices"][2]["id"].dump() + "/items";
  Answer saved = post(
      items,
      {{"bookingId", 1},
       {"items",
        {{{"text", "JUNTA"}, {"ncm", "8409"}, {"ncmId", 3}, {"unit", "UN"}, {"quantity", 7}}}}});
  ASSERT_EQ(saved.status, 201) << saved.body.dump(2);
  ASSERT_EQ(saved.body["items"].size(), 1u);
  EXPECT_GT(saved.body["items"][0]["id"].get<int>(), 0);
  Answer again = post(items, {{"bookingId", 1}, {"items", saved.body["items"]}});
  EXPECT_EQ(again.status, 200) << again.body.dump(2);
}

// A request sent again with its Idempotency-Key is answered what the first one was, and runs
// once; the key with another body is refused; a technical failure keeps no answer, so that the
// request sent again runs.
TEST_F(ApiTest, AnIdempotencyKeyAnswersOnce) {
  ordered_json declaration = exampleDeclaration();
  declaration["invoices"][1]["valuesConfirmed"] = true;
  const auto withKey = [&](const char* key, const ordered_json& body) {
    return send("POST", "/v2/declarations", body, {{"Idempotency-Key", key}});
  };

  // A failure of the database: 500, nothing kept under the key; mended, the key runs.
  const std::string original =
      toText(db.query("SELECT BODY FROM STORED_PROCEDURES WHERE NAME = 'SP_512_INC_ITEM_NF_PA1'")
                 .rows.at(0)
                 .at(0));
  db.replaceBody("SP_512_INC_ITEM_NF_PA1", "SELECT * FROM NO_SUCH_TABLE;");
  const std::string before = db.contents();
  EXPECT_EQ(withKey("k-1", declaration).status, 500);
  EXPECT_EQ(db.contents(), before);  // nothing of the call, and no key kept
  db.replaceBody("SP_512_INC_ITEM_NF_PA1", original);
  Answer first = withKey("k-1", declaration);
  ASSERT_EQ(first.status, 201) << first.body.dump(2);
  const std::string counts = db.rowCounts();
  Answer again = withKey("k-1", declaration);
  EXPECT_EQ(again.status, 201);
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(again.header("Location"), first.header("Location"));
  EXPECT_EQ(again.header("Idempotent-Replayed"), "true");
  EXPECT_EQ(db.rowCounts(), counts);

  ordered_json other = declaration;
  other["invoices"][0]["grossWeight"] = 1300;
  Answer reused = withKey("k-1", other);
  EXPECT_EQ(reused.status, 422) << reused.body.dump(2);
  EXPECT_EQ(reused.body["type"], "urn:nfpa:problem:key-reused");
  EXPECT_EQ(db.rowCounts(), counts);
  EXPECT_EQ(send("POST", "/v2/declarations", declaration, {{"Idempotency-Key", "a\tb"}}).status,
            400);
}

// The server cuts the worker's connection between two requests (a failover, a restarted
// server): a request with a key that meets the cut connection in its own transaction, before
// any call, fails as a technical failure and stores nothing; the worker then opens a new
// connection, so that the request sent again with its key is answered what the first one was,
// and a request without a key is served as well.
TEST(ServerApi, AKeyedRequestOnACutConnectionFailsOnceAndTheWorkerReopens) {
  test::Database db;
  ASSERT_TRUE(db.onServer());
  test::DecimalSeparator comma{','};
  const std::string name = "nfpa_api_cut_" + std::to_string(getpid());
  Workers workers(db.connectionString() + "pqopt={application_name=" + name + "};", 1);
  Api api(workers, ApiOptions{});
  ordered_json declaration = exampleDeclaration();
  declaration["invoices"][1]["valuesConfirmed"] = true;
  const std::string body = declaration.dump();
  const ApiRequest request{"POST", "/v2/declarations", {{"Idempotency-Key", "k-cut"}}, body, "r"};
  const ApiAnswer first = api.handle(request);
  ASSERT_EQ(first.status, 201) << first.body;
  const auto cut = [&] {
    const drivers::ResultSet ended = db.query(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" + name +
        "'");
    ASSERT_EQ(ended.rows.size(), 1u);
  };

  for (const char* key : {"k-cut", "k-other"}) {
    SCOPED_TRACE(key);
    cut();
    const std::string before = db.contents();
    const ApiRequest keyed{"POST", "/v2/declarations", {{"Idempotency-Key", key}}, body, "r"};
    const ApiAnswer failed = api.handle(keyed);
    EXPECT_EQ(failed.status, 500) << failed.body;
    EXPECT_EQ(db.contents(), before);
    const ApiAnswer again = api.handle(keyed);
    if (std::string_view(key) == "k-cut") {
      EXPECT_EQ(again.status, 201) << again.body;
      EXPECT_EQ(again.body, first.body);
    } else {
      // A new key runs the request: the example's new shipper is there already.
      EXPECT_EQ(again.status, 422) << again.body;
      EXPECT_NE(again.body.find("j\u00e1 cadastrado"), std::string::npos) << again.body;
    }
  }
  cut();
  EXPECT_EQ(api.handle(ApiRequest{"GET", "/v2/bookings/1/shipper", {}, "", "r"}).status, 500);
  EXPECT_EQ(api.handle(ApiRequest{"GET", "/v2/bookings/1/shipper", {}, "", "r"}).status, 200);
}

// The process stops after the commit, before its answer leaves: the request sent again with
// its key finds the declaration stored once and is answered what the first attempt was.
TEST(ApiProcess, AKeyOutlivesAProcessKilledAfterTheCommit) {
  // The child needs a database it can reach: the server's, or a file of the embedded engine's.
  std::optional<test::Database> onServer;
  std::string connection;
  char folder[] = "/tmp/nfpa-api-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  if (test::server::configured()) {
    onServer.emplace();
    connection = onServer->connectionString();
  } else {
    connection = drivers::sqliteConnectionString(std::string(folder) + "/terminal.db");
    Connection creator(connection + ";Create=Yes");
    creator.Open();
    refdb::build(creator, true);
  }
  Connection reader(connection);
  reader.Open();
  auto count = [&](const char* table) {
    return toNumber(reader.execute(std::string("SELECT COUNT(*) FROM ") + table)->rows.at(0).at(0));
  };
  test::DecimalSeparator comma{','};
  ordered_json declaration = exampleDeclaration();
  declaration["invoices"][1]["valuesConfirmed"] = true;
  const std::string body = declaration.dump();
  const ApiRequest request{"POST", "/v2/declarations", {{"Idempotency-Key", "k-kill"}}, body, "r"};
  const double requests = count("SOLICIT_EMBARQUE_CONTAINER");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Workers own(connection, 1);
    ApiOptions options;
    options.committed = [] { kill(getpid(), SIGKILL); };
    Api dying(own, options);
    dying.handle(request);
    _exit(0);  // not reached: the answer never leaves
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_EQ(count("SOLICIT_EMBARQUE_CONTAINER"), requests + 1);
  const double invoices = count("NOTA_FISCAL");

  Workers workers(connection, 1);
  Api api(workers, ApiOptions{});
  const ApiAnswer retried = api.handle(request);
  EXPECT_EQ(retried.status, 201) << retried.body;
  const ordered_json stored = ordered_json::parse(retried.body);
  EXPECT_EQ(stored["invoices"].size(), 3u) << retried.body;
  EXPECT_EQ(count("SOLICIT_EMBARQUE_CONTAINER"), requests + 1);
  EXPECT_EQ(count("NOTA_FISCAL"), invoices);
  bool replayed = false;
  for (const auto& [name, value] : retried.headers) replayed |= name == "Idempotent-Replayed";
  EXPECT_TRUE(replayed);
  reader.Close();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace nfpa::host
