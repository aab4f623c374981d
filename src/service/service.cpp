#include "service/service.h"

#include <arpa/inet.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "ado/ado.h"
#include "component/nfpa.h"
#include "db/log.h"
#include "json/call.h"
#include "json/variant.h"
#include "refdb/refdb.h"
#include "service/access_log.h"
#include "service/docs_assets.h"
#include "service/http_server.h"
#include "service/method_docs.h"
#include "service/metrics.h"
#include "service/openapi.h"
#include "service/tokens.h"
#include "service/workers.h"

namespace nfpa::service {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::ordered_json;

constexpr const char* kJson = "application/json";
constexpr json::InputSource kBody{"the request body", "in the request body"};
// The connection is the service's: a call never names it, and its answer leaves it out.
constexpr json::ConnectionOwner kOwner{"the service", "the service's database"};

// What the access log and the metrics need of the request a thread is serving. The server
// serves a request from start to end on one thread, and its logger runs there last.
struct RequestContext {
  bool begun = false;
  Clock::time_point start;
  std::string id;
  std::string route;   // the route's template, never the raw path
  std::string method;  // the component's method called, if any
  std::optional<int> result;
  std::vector<LostLogRow> lostLogRows;  // what the call could not write into LOG_MSG
};
thread_local RequestContext t_request;

void answerError(http::Response& res, int status, const std::string& message) {
  res.status = status;
  res.setContent(
      ordered_json{{"error", message}}.dump(-1, ' ', false, ordered_json::error_handler_t::replace),
      kJson);
}

void answerJson(http::Response& res, const ordered_json& body) {
  res.status = 200;
  res.setContent(body.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n", kJson);
}

// What a refusal says: of a request no route serves, and of the server's own refusals (a
// malformed request, a body or head over its limit, a handler that failed).
std::string refusalReason(const http::Request& req, int status, const http::Limits& limits) {
  switch (status) {
    case 400:
      return "malformed request";
    case 404:
      return "no such endpoint: " + json::printable(req.method) + " " + json::printable(req.path);
    case 413:
      return "the request body is larger than the service takes (" +
             std::to_string(limits.maxBody) + " bytes, --max-body)";
    case 431:
      return "the request line and headers are larger than the service takes (" +
             std::to_string(limits.maxHead) + " bytes)";
    case 500:
      return "internal error";
    case 503:
      return "the service holds as many request bodies as it takes at once (" +
             std::to_string(limits.maxBodies) + " bytes, --max-bodies): try again";
    default:
      return "the request was refused (HTTP status " + std::to_string(status) + ")";
  }
}

void answerUnknownMethod(http::Response& res, const std::string& name) {
  answerError(res, 404,
              "unknown method \"" + json::printable(name) + "\" (GET /v1/methods lists them)");
}

// The one segment of `path` after `prefix` ("/v1/methods/gExclui_NF_PA" after "/v1/methods/"),
// or nothing.
std::optional<std::string> segmentAfter(const std::string& path, std::string_view prefix) {
  if (!path.starts_with(prefix) || path.size() == prefix.size() ||
      path.find('/', prefix.size()) != std::string::npos)
    return std::nullopt;
  return path.substr(prefix.size());
}

http::Limits limitsOf(const Options& options) {
  http::Limits limits;
  limits.maxBody = options.maxBody;
  limits.maxBodies = options.maxBodies;
  limits.readTimeout = options.readTimeout;
  limits.writeTimeout = options.writeTimeout;
  limits.keepAlive = options.keepAlive;
  limits.threads = options.connections;
  return limits;
}

}  // namespace

bool isLoopback(const std::string& host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  in_addr v4{};
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

struct Service::State {
  Options options;
  std::shared_ptr<Connection> demoKeeper;  // keeps the in-memory demo database alive
  std::optional<TokenFile> tokens;
  Metrics metrics;
  Workers workers;
  const std::string openapi = openApiDocument().dump(2) + "\n";
  http::Server server;

  explicit State(Options o)
      : options(std::move(o)),
        metrics(options.workers),
        workers(
            options.connectionString, options.workers,
            Workers::Events{[this] { metrics.workerTaken(); }, [this] { metrics.workerReturned(); },
                            [this] { metrics.connectionReopened(); }}),
        server(
            limitsOf(options),
            [this](const http::Request& req, http::Response& res) { serve(req, res); },
            [this](int status, const http::Request& req, http::Response& res) {
              if (status == 503) res.setHeader("Retry-After", "1");
              answerError(res, status, refusalReason(req, status, server.limits()));
            },
            [this](const http::Request& req, const http::Response& res) { log(req, res); },
            [this](const http::Request& req, http::Response& res) { return admit(req, res); }) {}

  bool admit(const http::Request& req, http::Response& res);

  void serve(const http::Request& req, http::Response& res);
  void call(const std::string& name, const http::Request& req, http::Response& res);
  void ready(http::Response& res);
  void log(const http::Request& req, const http::Response& res);
  void writeLog(const std::string& line) {
    if (options.logLine)
      options.logLine(line);
    else
      std::cerr << line;
  }
};

void Service::State::call(const std::string& name, const http::Request& req, http::Response& res) {
  t_request.route = "/v1/methods/{method}";
  const MethodDescription* method = findMethod(name);
  if (!method) return answerUnknownMethod(res, name);
  t_request.method = method->name;
  const Clock::time_point start = Clock::now();
  auto finish = [&](int status) {
    metrics.call(method->name, t_request.result, status,
                 std::chrono::duration<double>(Clock::now() - start).count());
  };

  json::CallArguments args;
  try {
    args = json::hostedArguments(*method, req.body, kBody, kOwner);
  } catch (const json::CallInputError& e) {
    answerError(res, 400, json::refusal(e));
    return finish(400);
  }
  const std::size_t dialectAt = method->indexOf(Role::Dialect);
  if (!args.given[dialectAt] && !options.dialect.empty())
    args.values[dialectAt] = Variant(options.dialect);

  std::optional<Workers::Lease> lease;
  try {
    lease = workers.take(options.workerWait);
  } catch (const Unreachable& e) {
    writeLog(ordered_json{{"event", "database unreachable"},
                          {"request_id", t_request.id},
                          {"error", json::printable(e.what())}}
                 .dump() +
             '\n');
    res.setHeader("Retry-After", "5");
    answerError(res, 503, "the database cannot be reached");
    return finish(503);
  }
  if (!lease) {
    res.setHeader("Retry-After", "1");
    answerError(res, 503, "every worker is busy: try again");
    return finish(503);
  }

  if (options.workerTaken) options.workerTaken();
  Variant result;
  LostLogRows lost;
  // The log rows the call could not write go into the request's log line.
  auto keepLost = [&] {
    metrics.logRowsLost(lost.rows().size());
    t_request.lostLogRows = lost.rows();
  };
  try {
    result = lease->call(*method, args);
  } catch (const std::exception& e) {
    keepLost();
    answerError(res, 500,
                std::string(method->name) + " raised an error: " + json::printable(e.what()));
    return finish(500);
  }
  keepLost();
  if (result.isNumber()) t_request.result = toInt32(result);
  lease.reset();

  res.status = 200;
  res.setContent(json::hostedOutput(*method, result, args), kJson);
  finish(200);
}

void Service::State::ready(http::Response& res) {
  std::optional<Workers::Lease> lease;
  try {
    lease = workers.take(options.workerWait);
  } catch (const Unreachable&) {
    return answerError(res, 503, "the database cannot be reached");
  }
  if (!lease) {
    res.setHeader("Retry-After", "1");
    return answerError(res, 503, "every worker is busy");
  }
  if (!lease->works()) return answerError(res, 503, "the database cannot be reached");
  answerJson(res, {{"status", "ready"}});
}

namespace {

constexpr std::string_view kMethods = "/v1/methods/";

// Begins what the access log and the metrics keep of a request, and gives the answer its id.
void beginRequest(const http::Request& req, http::Response& res) {
  t_request = RequestContext{
      true, Clock::now(), requestId(req.header("X-Request-Id")), "", "", std::nullopt, {}};
  res.setHeader("X-Request-Id", t_request.id);
}

}  // namespace

// The calls and the metrics need a token. A request without a good one is refused on its head,
// before its body is read: a stranger makes the service hold no body.
bool Service::State::admit(const http::Request& req, http::Response& res) {
  const bool guarded =
      (req.method == "POST" && req.path.starts_with(kMethods)) || req.path == "/metrics";
  if (!guarded || !tokens || tokens->accepts(req.header("Authorization"))) return true;
  beginRequest(req, res);
  res.setHeader("WWW-Authenticate", "Bearer");
  answerError(res, 401,
              req.hasHeader("Authorization") ? "the bearer token is not one the service knows"
                                             : "a bearer token is required");
  return false;
}

void Service::State::serve(const http::Request& req, http::Response& res) {
  beginRequest(req, res);
  const bool post = req.method == "POST", get = req.method == "GET";
  const std::string& path = req.path;
  if (post) {
    if (std::optional<std::string> name = segmentAfter(path, kMethods))
      return call(*name, req, res);
  } else if (get) {
    if (path == "/v1/methods") {
      t_request.route = "/v1/methods";
      return answerJson(res, methodList());
    }
    if (std::optional<std::string> name = segmentAfter(path, kMethods)) {
      t_request.route = "/v1/methods/{method}";
      if (std::optional<ordered_json> d = methodDescription(*name)) return answerJson(res, *d);
      return answerUnknownMethod(res, *name);
    }
    if (path == "/v1/openapi.json") {
      t_request.route = "/v1/openapi.json";
      return res.setContent(openapi, kJson);
    }
    if (path == "/docs") {
      t_request.route = "/docs";
      res.status = 302;
      return res.setHeader("Location", "/docs/");
    }
    if (path.starts_with("/docs/")) {
      t_request.route = "/docs/";
      const std::string file = path.substr(6);
      if (const std::optional<DocsAsset> asset = docsAsset(file))
        return res.setContent(std::string(asset->bytes), std::string(asset->contentType));
      return answerError(res, 404, "no such file of the explorer: " + json::printable(file));
    }
    if (path == "/healthz") {
      t_request.route = "/healthz";
      return answerJson(res, {{"status", "ok"}});
    }
    if (path == "/readyz") {
      t_request.route = "/readyz";
      return ready(res);
    }
    if (path == "/metrics") {
      t_request.route = "/metrics";
      return res.setContent(metrics.text(), "text/plain; version=0.0.4");
    }
  }
  answerError(res, 404, refusalReason(req, 404, server.limits()));
}

void Service::State::log(const http::Request& req, const http::Response& res) {
  RequestContext context = std::exchange(t_request, RequestContext{});
  if (!context.begun) {  // refused before it was served: malformed, or over a limit
    context.start = Clock::now();
    context.id = requestId({});
  }
  if (context.method.empty())
    metrics.request(context.route.empty() ? "other" : context.route, res.status);
  writeLog(accessLogLine(
      AccessEntry{std::chrono::system_clock::now(), context.id, req.method,
                  json::printable(req.path), res.status, context.method, context.result,
                  std::chrono::duration<double>(Clock::now() - context.start).count()},
      context.lostLogRows));
}

Service::Service(Options options) {
  if (options.tokenFile.empty() && !isLoopback(options.host))
    throw std::invalid_argument(options.host +
                                " is not a loopback address: a service others can reach needs "
                                "--token-file");
  registerClasses();  // the methods create the container check-digit component by name
  state_ = std::make_unique<State>(std::move(options));
  State& s = *state_;
  if (!s.options.tokenFile.empty()) s.tokens.emplace(s.options.tokenFile);
  if (s.options.demo) {
    s.demoKeeper = std::make_shared<Connection>(s.options.connectionString);
    s.demoKeeper->Open();
    refdb::build(*s.demoKeeper, true);
  }
}

Service::~Service() = default;

int Service::bind() {
  return state_->server.bind(state_->options.host, state_->options.port);
}

void Service::run() {
  state_->server.run();
}

void Service::stop() {
  state_->server.stop();
}

std::size_t Service::reloadTokens() {
  return state_->tokens ? state_->tokens->reload() : 0;
}

}  // namespace nfpa::service
