// What the service answers besides a method's own answer: refusals of bad requests, tokens,
// limits, busy workers, an unreachable or broken database, readiness, and a stop that lets the
// calls in flight finish.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/http_service.h"

namespace nfpa {
namespace {

using nlohmann::ordered_json;
using test::Database;
using test::HttpAnswer;
using test::RunningService;
using namespace std::string_literals;

const ordered_json kReading = {{"invntBase_dados", "SQLSERVER"},
                               {"invntUsuario_internet_id", 7},
                               {"INvntSolicit_Embarque_Container_ID", 1}};

TEST(HttpRequests, RefusalsNameWhatWasWrong) {
  Database db;
  service::Options options = test::serviceOptions(db);
  options.maxBody = 4096;
  RunningService service(options);
  struct Case {
    std::string path, body;
    int status;
    std::string error;  // a part of the error message
  } cases[] = {
      {"/v1/methods/gNoSuchMethod", "{}", 404, "unknown method \"gNoSuchMethod\""},
      {"/v1/methods/gConsulta_NF_PA", "{\"INvntFlag_Consulta\": ", 400,
       "malformed JSON in the request body"},
      {"/v1/methods/gConsulta_NF_PA", "", 400, "no input in the request body"},
      {"/v1/methods/gConsulta_NF_PA", " \r\n", 400, "no input in the request body"},
      {"/v1/methods/gConsulta_NF_PA", "[1, 2]", 400, "the request body must hold one JSON object"},
      // A call the service answers 200 without what follows the object's end.
      {"/v1/methods/gConsulta_NF_PA", kReading.dump() + "\0"s + kReading.dump(), 400,
       "malformed JSON in the request body: a NUL byte at line 1, column " +
           std::to_string(kReading.dump().size() + 1) + " (inside a text, write \\u0000)"},
      {"/v1/methods/gConsulta_NF_PA", "{\"invntBase_dados\": \"SQL\0SERVER\"}"s, 400,
       "malformed JSON in the request body: a NUL byte at line 1, column 25 "},
      {"/v1/methods/gConsulta_NF_PA",
       R"({"INvntSolicit_Embarque_Container_ID": 2, "INvntSolicit_Embarque_Container_ID": 1})", 400,
       "malformed JSON in the request body: the name \"INvntSolicit_Embarque_Container_ID\" is "
       "given twice in one object"},
      {"/v1/methods/gConsulta_NF_PA",
       R"({"params": {"invntUsuario_internet_id": 1, "invntUsuario_internet_id": 7}})", 400,
       "malformed JSON in the request body: the name \"invntUsuario_internet_id\" is given twice"},
      {"/v1/methods/gConsulta_NF_PA",
       R"({"INvntFlag_Consulta": {"$array": [[1]], "$lbound": [1, 1], "$lbound": [0, 0]}})", 400,
       "parameter INvntFlag_Consulta: malformed JSON in the request body: the name \"$lbound\" is "
       "given twice in one object"},
      {"/v1/methods/gConsulta_NF_PA", "{\"nope\": 1}", 400,
       "unknown parameter \"nope\" of gConsulta_NF_PA"},
      {"/v1/methods/gConsulta_NF_PA",
       "{\"invntConecta_db\": \"Provider=SQLite;Data Source=/etc/x\"}", 400,
       "invntConecta_db is the service's own"},
      {"/v1/methods/gConsulta_NF_PA", "{\"INvntFlag_Consulta\": {\"$date\": \"yesterday\"}}", 400,
       "parameter INvntFlag_Consulta: "},
      {"/v1/methods/gConsulta_NF_PA",
       "{\"INvntFlag_Consulta\": " + std::string(70, '[') + std::string(70, ']') + "}", 400,
       "parameter INvntFlag_Consulta: "},
      {"/v1/methods/gConsulta_NF_PA",
       "{\"INvntFlag_Consulta\": \"" + std::string(5000, 'x') + "\"}", 413,
       "larger than the service takes (4096 bytes"},
      {"/v1/nothing", "{}", 404, "no such endpoint: POST /v1/nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.body.substr(0, 80));
    const HttpAnswer answer = service.post(c.path, c.body);
    EXPECT_EQ(answer.status, c.status) << answer.text;
    ASSERT_TRUE(answer.body.is_object()) << answer.text;
    EXPECT_NE(answer.body.value("error", "").find(c.error), std::string::npos) << answer.text;
  }
  // Nothing a refusal said reached the database.
  EXPECT_EQ(test::countOf(db, "LOG_MSG"), 0);
}

// The protocol around the calls: a path served with other verbs than the request's is answered
// 405 with Allow, a call's body that says it is not JSON 415 (one that says nothing is read as
// JSON), a method's name in any case is the method; and every answer, a refusal too, carries
// the request's id.
TEST(HttpRequests, VerbsContentTypesAndRequestIds) {
  Database db;
  RunningService service(test::serviceOptions(db));
  const std::string call = "/v1/methods/gConsulta_Lista_Emb_Dest_PA";
  struct Case {
    std::string verb, path;
    // The request's Content-Type; the client's own when nullopt (a body without one is
    // HttpWire.ABodyWithoutContentTypeIsReadAsJson's).
    std::optional<std::string> type;
    int status;
    std::string allow;  // the Allow header expected (405 only)
  } cases[] = {
      {"PUT", "/v1/methods/gConsulta_NF_PA", "application/json", 405, "POST, GET"},
      {"DELETE", "/v1/methods/gNoSuchMethod", std::nullopt, 405, "POST, GET"},
      {"POST", "/v1/methods", "application/json", 405, "GET"},
      {"DELETE", "/healthz", std::nullopt, 405, "GET"},
      {"PATCH", "/v1/openapi.json", "application/json", 405, "GET"},
      {"PUT", "/docs/index.html", "application/json", 405, "GET"},
      {"PUT", "/nothing", "application/json", 404, ""},
      {"POST", call, "application/json", 200, ""},
      {"POST", call, "application/json; charset=utf-8", 200, ""},
      {"POST", call, "Application/JSON;Charset=\"UTF-8\"", 200, ""},
      {"POST", call, "application/json; profile=x", 200, ""},
      {"POST", call, "text/plain", 415, ""},
      {"POST", call, "application/x-www-form-urlencoded", 415, ""},
      {"POST", call, "application/json; charset=iso-8859-1", 415, ""},
      {"POST", call, "application/jsonp", 415, ""},
      {"POST", call, "", 415, ""},
      // Any case of the name calls the method, as it always has.
      {"POST", "/v1/methods/gconsulta_lista_emb_dest_pa", "application/json", 200, ""},
      {"POST", "/v1/methods/GCONSULTA_LISTA_EMB_DEST_PA", "application/json", 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verb + " " + c.path + " " + c.type.value_or("(no Content-Type)"));
    httplib::Client client = service.client();
    httplib::Request request;
    request.method = c.verb;
    request.path = c.path;
    request.body = kReading.dump();
    if (c.type) request.set_header("Content-Type", *c.type);
    const HttpAnswer answer = test::answerOf(client.send(request));
    EXPECT_EQ(answer.status, c.status) << answer.text;
    EXPECT_EQ(answer.header("Allow"), c.allow);
    EXPECT_FALSE(answer.header("X-Request-Id").empty());
    if (c.status == 200)
      EXPECT_EQ(answer.result(), 0) << answer.text;
    else
      EXPECT_TRUE(answer.body.contains("error")) << answer.text;
  }
  // Nothing refused reached the database, and the calls taken wrote no log row.
  EXPECT_EQ(test::countOf(db, "LOG_MSG"), 0);
}

// /v2 over HTTP: every refusal, the service's own included (a body of another type, a token
// missing, a verb not served), is a problem (RFC 9457) with the request's id; a token guards
// every route but the description.
TEST(HttpRequests, TheDocumentsApiAnswersProblems) {
  Database db;
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("nfpa-v2-tokens-" + std::to_string(::getpid()));
  std::ofstream(file) << "front-end-one-0123456789\n";
  service::Options options = test::serviceOptions(db);
  options.tokenFile = file.string();
  RunningService service(options);
  const std::string token = "front-end-one-0123456789";
  struct Case {
    std::string verb, path;
    std::optional<std::string> type;
    bool withToken;
    int status;
    std::string problem;  // urn:nfpa:problem:...; empty: a document
  } cases[] = {
      {"GET", "/v2/bookings/1/shipper", std::nullopt, true, 200, ""},
      {"GET", "/v2/bookings/1/shipper", std::nullopt, false, 401, "unauthorized"},
      {"GET", "/v2/nothing", std::nullopt, false, 401, "unauthorized"},
      {"POST", "/v2/declarations", "text/plain", true, 415, "unsupported-media-type"},
      {"POST", "/v2/declarations", "application/json", true, 422, "refused"},
      {"PUT", "/v2/declarations", "application/json", true, 405, "method-not-allowed"},
      {"GET", "/v2/nothing", std::nullopt, true, 404, "not-found"},
      {"GET", "/v2/bookings/1x/shipper", std::nullopt, true, 404, "not-found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verb + " " + c.path + (c.withToken ? " with a token" : ""));
    httplib::Client client = service.client();
    httplib::Request request;
    request.method = c.verb;
    request.path = c.path;
    if (c.verb != "GET") request.body = "{}";
    if (c.type) request.set_header("Content-Type", *c.type);
    if (c.withToken) request.set_header("Authorization", "Bearer " + token);
    request.set_header("X-Request-Id", "v2-test");
    const HttpAnswer answer = test::answerOf(client.send(request));
    EXPECT_EQ(answer.status, c.status) << answer.text;
    EXPECT_EQ(answer.header("X-Request-Id"), "v2-test");
    if (c.problem.empty()) {
      EXPECT_EQ(answer.header("Content-Type"), "application/json");
      continue;
    }
    EXPECT_EQ(answer.header("Content-Type"), "application/problem+json");
    EXPECT_EQ(answer.body["type"], "urn:nfpa:problem:" + c.problem) << answer.text;
    EXPECT_EQ(answer.body["status"], c.status);
    EXPECT_EQ(answer.body["requestId"], "v2-test");
  }
  std::filesystem::remove(file);
}

TEST(HttpRequests, AMethodsFailureIsAnAnswerNotAnError) {
  Database db;
  RunningService service(test::serviceOptions(db));
  ordered_json unknownRequest = kReading;
  unknownRequest["INvntSolicit_Embarque_Container_ID"] = "abc";
  const HttpAnswer answer = service.call("gConsulta_NF_PA", unknownRequest);
  EXPECT_EQ(answer.status, 200) << answer.text;
  EXPECT_EQ(answer.result(), 10) << answer.text;
  EXPECT_TRUE(answer.params()["outvntMsg_Ret"].is_string()) << answer.text;
}

TEST(HttpRequests, TokensGuardTheCallsAndTheMetrics) {
  Database db;
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("nfpa-tokens-" + std::to_string(::getpid()));
  std::ofstream(file) << "# front ends\nfront-end-one-0123456789\nfront-end-two-9876543210\n";
  service::Options options = test::serviceOptions(db);
  options.tokenFile = file.string();
  RunningService service(options);
  struct Case {
    std::string token;
    int status;
  } cases[] = {{"", 401},
               {"front-end-one", 401},
               {"front-end-one-0123456789x", 401},
               {"front-end-one-0123456789", 200},
               {"front-end-two-9876543210", 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE("token \"" + c.token + "\"");
    const HttpAnswer called = service.call("gConsulta_Lista_Emb_Dest_PA", kReading, c.token);
    EXPECT_EQ(called.status, c.status) << called.text;
    EXPECT_EQ(service.get("/metrics", c.token).status, c.status);
    if (c.status == 401) {
      EXPECT_EQ(called.header("WWW-Authenticate"), "Bearer");
      EXPECT_TRUE(called.body.contains("error")) << called.text;
    }
  }
  // What describes the service and says it is up needs no token.
  for (const char* path :
       {"/healthz", "/readyz", "/v1/methods", "/v1/openapi.json", "/v2/openapi.json"})
    EXPECT_EQ(service.get(path).status, 200) << path;

  // A request no route serves is refused to a stranger when it aims at what needs a token: with
  // the calls' verb under their path, with any verb at the metrics' path. Elsewhere it is only
  // unknown, or asked with the wrong verb. With a good token, each is unknown (404) or asked
  // with a verb its path is not served with (405).
  struct Aimed {
    std::string verb, path;
    int stranger, withToken;
  } aimed[] = {{"POST", "/v1/methods/a/b", 401, 404},
               {"POST", "/v1/methods/", 401, 404},
               {"POST", "/metrics", 401, 405},
               {"PUT", "/metrics", 401, 405},
               {"PUT", "/v1/methods/gConsulta_NF_PA", 405, 405},
               {"GET", "/v1/methods/a/b", 404, 404},
               {"GET", "/metrics/x", 404, 404},
               {"POST", "/v1/methodsX", 404, 404},
               {"POST", "/v2/openapi.json", 401, 405}};
  for (const Aimed& a : aimed) {
    SCOPED_TRACE(a.verb + " " + a.path);
    for (const std::string token : {"", "front-end-two-9876543210"}) {
      httplib::Client client = service.client();
      httplib::Headers headers;
      if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
      const HttpAnswer answer = test::answerOf(
          a.verb == "GET"    ? client.Get(a.path, headers)
          : a.verb == "POST" ? client.Post(a.path, headers, "{}", "application/json")
                             : client.Put(a.path, headers, "{}", "application/json"));
      EXPECT_EQ(answer.status, token.empty() ? a.stranger : a.withToken) << answer.text;
    }
  }

  // A token taken out of the file is refused once the file is read again.
  std::ofstream(file) << "front-end-two-9876543210\n";
  service.service().reloadTokens();
  EXPECT_EQ(
      service.call("gConsulta_Lista_Emb_Dest_PA", kReading, "front-end-one-0123456789").status,
      401);
  EXPECT_EQ(
      service.call("gConsulta_Lista_Emb_Dest_PA", kReading, "front-end-two-9876543210").status,
      200);
  std::filesystem::remove(file);
}

TEST(HttpRequests, TheServiceDescribesItself) {
  Database db;
  RunningService service(test::serviceOptions(db));
  const HttpAnswer list = service.get("/v1/methods");
  ASSERT_EQ(list.status, 200) << list.text;
  EXPECT_EQ(list.body.value("methods", ordered_json::array()).size(), 10u);
  const HttpAnswer one = service.get("/v1/methods/gConsulta_NF_PA");
  ASSERT_EQ(one.status, 200) << one.text;
  EXPECT_EQ(one.body.value("name", ""), "gConsulta_NF_PA");
  EXPECT_EQ(service.get("/v1/methods/gNothing").status, 404);
  const HttpAnswer openapi = service.get("/v1/openapi.json");
  ASSERT_EQ(openapi.status, 200);
  EXPECT_EQ(openapi.body.value("openapi", ""), "3.1.0");
  EXPECT_TRUE(
      openapi.body.value("paths", ordered_json::object()).contains("/v1/methods/gGrava_NF_PA"));

  httplib::Client browser = service.client();
  const httplib::Result docs = browser.Get("/docs");
  ASSERT_TRUE(docs);
  EXPECT_EQ(docs->status, 302);
  EXPECT_EQ(docs->get_header_value("Location"), "/docs/");
  const HttpAnswer page = service.get("/docs/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.header("Content-Type").find("text/html"), std::string::npos);
  EXPECT_NE(page.text.find("swagger-ui"), std::string::npos);
  EXPECT_EQ(service.get("/docs/swagger-initializer.js").status, 200);
  EXPECT_EQ(service.get("/docs/nothing.js").status, 404);
}

TEST(HttpRequests, AnAddressOthersCanReachNeedsTokens) {
  Database db;
  service::Options options = test::serviceOptions(db);
  options.host = "0.0.0.0";
  EXPECT_THROW(service::Service{options}, std::invalid_argument);
  for (const char* host : {"127.0.0.1", "127.1.2.3", "::1", "localhost"})
    EXPECT_TRUE(service::isLoopback(host)) << host;
  for (const char* host : {"0.0.0.0", "10.0.0.1", "::", "example.com"})
    EXPECT_FALSE(service::isLoopback(host)) << host;
}

// The first call's worker held until release(): the service's hook waits on the call's
// thread, once the worker is taken, until the test lets it go.
class HeldWorker {
 public:
  void holdFirstCall(service::Options& options) {
    options.workerTaken = [this] {
      if (std::exchange(first_, false)) {
        taken_.set_value();
        released_.wait();
      }
    };
  }
  void waitUntilTaken() { taken_.get_future().wait(); }
  void release() { release_.set_value(); }

 private:
  bool first_ = true;
  std::promise<void> taken_, release_;
  std::shared_future<void> released_ = release_.get_future().share();
};

// With its one worker held, a second call is told to come back later, and the first still
// answers once the worker is let go.
TEST(HttpRequests, NoFreeWorkerIsAnswered503WithRetryAfter) {
  Database db;
  HeldWorker worker;
  service::Options options = test::serviceOptions(db, 1);
  options.workerWait = std::chrono::milliseconds(50);
  worker.holdFirstCall(options);
  RunningService service(options);
  auto held = std::async(std::launch::async,
                         [&] { return service.call("gConsulta_Lista_Emb_Dest_PA", kReading); });
  worker.waitUntilTaken();
  const HttpAnswer busy = service.call("gConsulta_Lista_Emb_Dest_PA", kReading);
  EXPECT_EQ(busy.status, 503) << busy.text;
  EXPECT_EQ(busy.header("Retry-After"), "1");
  EXPECT_TRUE(busy.body.contains("error")) << busy.text;
  worker.release();
  const HttpAnswer answered = held.get();
  EXPECT_EQ(answered.status, 200) << answered.text;
  EXPECT_EQ(answered.result(), 0) << answered.text;
}

// A stop while a call is in flight lets it finish and answer before the service ends.
TEST(HttpRequests, StopFinishesTheCallsInFlight) {
  Database db;
  HeldWorker worker;
  service::Options options = test::serviceOptions(db, 1);
  worker.holdFirstCall(options);
  auto service = std::make_unique<RunningService>(options);
  auto held = std::async(std::launch::async,
                         [&] { return service->call("gConsulta_Lista_Emb_Dest_PA", kReading); });
  worker.waitUntilTaken();
  auto stopped = std::async(std::launch::async, [&] { service.reset(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  worker.release();
  stopped.get();
  const HttpAnswer answered = held.get();
  EXPECT_EQ(answered.status, 200) << answered.text;
  EXPECT_EQ(answered.result(), 0) << answered.text;
}

// stop() from another thread: made before run(), run() returns at once; made as run() starts,
// run() returns all the same.
TEST(HttpRequests, StopFromAnotherThreadBeforeOrAsRunStarts) {
  Database db;
  for (const bool beforeRun : {true, false}) {
    service::Service service(test::serviceOptions(db));
    service.bind();
    std::thread stopper([&] { service.stop(); });
    if (beforeRun) stopper.join();
    auto ran = std::async(std::launch::async, [&] { service.run(); });
    EXPECT_EQ(ran.wait_for(std::chrono::seconds(30)), std::future_status::ready) << beforeRun;
    if (stopper.joinable()) stopper.join();
  }
}

TEST(HttpRequests, AnUnreachableDatabaseIsAnswered503) {
  Database db;
  if (db.onServer()) GTEST_SKIP() << "a missing database file is the embedded engine's case";
  service::Options options = test::serviceOptions(db);
  options.connectionString = "Provider=SQLite;Data Source=/nonexistent/folder/terminal.db";
  RunningService service(options);
  const HttpAnswer called = service.call("gConsulta_Lista_Emb_Dest_PA", kReading);
  EXPECT_EQ(called.status, 503) << called.text;
  EXPECT_EQ(called.header("Retry-After"), "5");
  EXPECT_EQ(called.body.value("error", ""), "the database cannot be reached");
  EXPECT_EQ(service.get("/readyz").status, 503);
  EXPECT_EQ(service.get("/healthz").status, 200);
}

// A server connection cut under the service: the call that finds it fails cleanly, the next
// one reopens it and succeeds, and the metrics count the reopening.
TEST(HttpRequests, ABrokenConnectionIsReopenedForTheNextCall) {
  Database db;
  if (!db.onServer()) GTEST_SKIP() << "only a server's connection can be cut";
  RunningService service(test::serviceOptions(db, 1));
  ASSERT_EQ(service.call("gConsulta_Lista_Emb_Dest_PA", kReading).result(), 0);
  db.exec(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
      "AND pid <> pg_backend_pid()");
  const HttpAnswer broken = service.call("gConsulta_Lista_Emb_Dest_PA", kReading);
  EXPECT_TRUE(broken.status == 500 || (broken.status == 200 && broken.result() == 10))
      << broken.text;
  const HttpAnswer next = service.call("gConsulta_Lista_Emb_Dest_PA", kReading);
  EXPECT_EQ(next.status, 200) << next.text;
  EXPECT_EQ(next.result(), 0) << next.text;
  EXPECT_NE(service.get("/metrics").text.find("nfpa_connections_reopened_total 1"),
            std::string::npos);
}

// The service's log lines, as the service writes them: a test waits for the line of a request,
// which is written once its answer is sent.
class LogLines {
 public:
  void add(const std::string& line) {
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(ordered_json::parse(line));
    }
    added_.notify_all();
  }
  // The line of the request with id `id`: its access line, or with `event` the line of that
  // event of the request; null when none came within a few seconds.
  ordered_json of(const std::string& id, const std::string& event = {}) {
    std::unique_lock lock(mutex_);
    ordered_json found;
    added_.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const ordered_json& line : lines_)
        if (line.value("request_id", "") == id && line.value("event", "") == event) found = line;
      return !found.is_null();
    });
    return found;
  }

 private:
  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<ordered_json> lines_;
};

// A failed call whose log row the database does not take answers as it would have with the row
// written; the row is in the request's log line instead, and counted.
TEST(HttpRequests, ALogRowNotWrittenIsInTheRequestsLogLine) {
  Database db;
  db.replaceBody("SP_512_CON_EMB_DEST_PA", "SELECT * FROM NO_SUCH_TABLE;");
  LogLines lines;
  service::Options options = test::serviceOptions(db, 1);
  options.logLine = [&](const std::string& line) { lines.add(line); };
  RunningService service(options);

  const HttpAnswer logged = service.call("gConsulta_Lista_Emb_Dest_PA", kReading);
  ASSERT_EQ(logged.result(), 10) << logged.text;
  const auto rows = db.logRows().rows;
  ASSERT_EQ(rows.size(), 1u);
  const std::string row = Database::loggedText(rows[0]);
  EXPECT_FALSE(lines.of(logged.header("X-Request-Id")).contains("log_rows_lost"));

  db.exec("ALTER TABLE LOG_MSG RENAME TO LOG_MSG_OFF");
  const HttpAnswer lost = service.call("gConsulta_Lista_Emb_Dest_PA", kReading);
  EXPECT_EQ(lost.status, 200);
  EXPECT_EQ(lost.body, logged.body);
  const ordered_json line = lines.of(lost.header("X-Request-Id"));
  ASSERT_TRUE(line.contains("log_rows_lost")) << line.dump();
  ASSERT_EQ(line["log_rows_lost"].size(), 1u) << line.dump();
  EXPECT_EQ(line["log_rows_lost"][0]["text"], row);
  EXPECT_NE(line["log_rows_lost"][0]["error"].get<std::string>().find(db.noSuchTable("LOG_MSG")),
            std::string::npos)
      << line.dump();
  EXPECT_EQ(line["result"], 10);
  EXPECT_NE(service.get("/metrics").text.find("nfpa_log_rows_lost_total 1"), std::string::npos);
}

// The metrics sum: every request is counted once by its route's pattern and status, calls and
// refusals among them; the calls that reached a method are counted once more by method and result,
// and only they are timed.
TEST(HttpRequests, TheMetricsCountEveryRequestByRouteAndEachCallByResult) {
  Database db;
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("nfpa-tokens-metrics-" + std::to_string(::getpid()));
  const std::string token = "front-end-one-0123456789";
  std::ofstream(file) << token << "\n";
  LogLines lines;
  service::Options options = test::serviceOptions(db);
  options.tokenFile = file.string();
  options.logLine = [&](const std::string& line) { lines.add(line); };
  RunningService service(options);
  // An answer once its request is logged, and so counted.
  auto logged = [&](const HttpAnswer& answer) {
    EXPECT_FALSE(lines.of(answer.header("X-Request-Id")).is_null()) << answer.text;
    return answer;
  };

  const HttpAnswer called = logged(service.call("gConsulta_Lista_Emb_Dest_PA", kReading, token));
  ASSERT_EQ(called.status, 200) << called.text;
  EXPECT_EQ(logged(service.post("/v1/methods/gConsulta_Lista_Emb_Dest_PA", "{", token)).status,
            400);
  EXPECT_EQ(logged(service.call("gConsulta_Lista_Emb_Dest_PA", kReading)).status, 401);
  EXPECT_EQ(logged(service.get("/v1/methods/gConsulta_NF_PA")).status, 200);
  EXPECT_EQ(logged(service.get("/docs/nothing.js")).status, 404);
  EXPECT_EQ(logged(service.get("/nothing")).status, 404);
  const std::string text = service.get("/metrics", token).text;
  std::filesystem::remove(file);

  const std::string calls = R"(nfpa_calls_total{method="gConsulta_Lista_Emb_Dest_PA",result=)";
  for (const std::string& sample : {
           // The call, and the method's description under the same pattern.
           R"(nfpa_http_requests_total{route="/v1/methods/{method}",status="200"} 2)"s,
           R"(nfpa_http_requests_total{route="/v1/methods/{method}",status="400"} 1)"s,
           R"(nfpa_http_requests_total{route="/v1/methods/{method}",status="401"} 1)"s,
           R"(nfpa_http_requests_total{route="/docs/{file...}",status="404"} 1)"s,
           R"(nfpa_http_requests_total{route="other",status="404"} 1)"s,
           calls + '"' + std::to_string(called.result()) + "\"} 1",
           R"(nfpa_call_duration_seconds_count{method="gConsulta_Lista_Emb_Dest_PA"} 1)"s,
       })
    EXPECT_NE(text.find(sample + "\n"), std::string::npos) << sample << "\n" << text;
  // The refused ones reached no method.
  EXPECT_EQ(text.find(calls + "\"none\""), std::string::npos) << text;
}

// What a route's handler throws is answered 500 with the request's id, and logged under that id
// with its error; the worker the call held is back, and the service serves the next call.
TEST(HttpRequests, AnExceptionInAHandlerIsAnswered500WithTheRequestsId) {
  Database db;
  LogLines lines;
  service::Options options = test::serviceOptions(db, 1);
  options.workerWait = std::chrono::milliseconds(2000);
  options.logLine = [&](const std::string& line) { lines.add(line); };
  std::atomic<bool> throwNext = true;
  options.workerTaken = [&] {
    if (throwNext.exchange(false)) throw std::runtime_error("the hook failed \x01 here");
  };
  RunningService service(options);

  httplib::Client client = service.client();
  const HttpAnswer failed = test::answerOf(client.Post(
      "/v1/methods/gConsulta_Lista_Emb_Dest_PA",
      httplib::Headers{{"X-Request-Id", "failing-call-1"}}, kReading.dump(), "application/json"));
  EXPECT_EQ(failed.status, 500) << failed.text;
  EXPECT_EQ(failed.header("X-Request-Id"), "failing-call-1");
  EXPECT_EQ(failed.body, (ordered_json{{"error", "internal error"}})) << failed.text;
  const ordered_json event = lines.of("failing-call-1", "internal error");
  ASSERT_TRUE(event.is_object()) << "no log line of the error";
  EXPECT_EQ(event.value("error", ""), "the hook failed \\u0001 here") << event.dump();
  const ordered_json access = lines.of("failing-call-1");
  EXPECT_EQ(access.value("status", 0), 500) << access.dump();
  EXPECT_EQ(access.value("method", ""), "gConsulta_Lista_Emb_Dest_PA") << access.dump();

  const HttpAnswer next = test::answerOf(
      client.Post("/v1/methods/gConsulta_Lista_Emb_Dest_PA", kReading.dump(), "application/json"));
  EXPECT_EQ(next.status, 200) << next.text;
  EXPECT_EQ(next.result(), 0) << next.text;
}

}  // namespace
}  // namespace nfpa
