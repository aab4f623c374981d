#include "service/service.h"

#include <arpa/inet.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/status.hpp>
#include <iostream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "ado/ado.h"
#include "component/nfpa.h"
#include "db/log.h"
#include "host/api.h"
#include "host/method_docs.h"
#include "host/workers.h"
#include "json/call.h"
#include "json/variant.h"
#include "platform/text.h"
#include "refdb/refdb.h"
#include "service/access_log.h"
#include "service/docs_assets.h"
#include "service/http_server.h"
#include "service/metrics.h"
#include "service/openapi.h"
#include "service/openapi_v2.h"
#include "service/tokens.h"

namespace nfpa::service {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::ordered_json;

constexpr const char* kJson = "application/json";
constexpr json::InputSource kBody{"the request body", "in the request body"};
// The connection is the service's: a call never names it, and its answer leaves it out.
constexpr json::ConnectionOwner kOwner{"the service", "the service's database"};

// What the access log and the metrics need of a request served, left in its answer
// (http::Response::served) by the service's handler or its gate for the logger.
struct Served {
  Clock::time_point start;
  std::string id;
  std::string_view route;  // the route's pattern, never the raw path; empty: no route served it
  std::string method;      // the component's method called, if any
  std::optional<int> result;
  std::vector<LostLogRow> lostLogRows;  // what the call could not write into LOG_MSG
};

// Begins what the logger keeps of a request, and gives the answer its id.
Served& beginRequest(const http::Request& req, http::Response& res) {
  Served& served = res.served.emplace<Served>();
  served.start = Clock::now();
  served.id = requestId(req.header("X-Request-Id"));
  res.setHeader("X-Request-Id", served.id);
  return served;
}

void answerError(http::Response& res, int status, const std::string& message) {
  res.status = status;
  res.setContent(
      ordered_json{{"error", message}}.dump(-1, ' ', false, ordered_json::error_handler_t::replace),
      kJson);
}

// A refusal of the service's own (a token missing, a body too large or of another type, a
// failure): under /v2 a problem (RFC 9457) as every refusal there is, elsewhere {"error": ...}.
void answerRefusal(const http::Request& req, http::Response& res, int status,
                   const std::string& message) {
  if (!req.path.starts_with("/v2/")) return answerError(res, status, message);
  std::string type;
  switch (status) {
    case 401:
      type = "unauthorized";
      break;
    case 413:
    case 431:
      type = "too-large";
      break;
    case 415:
      type = "unsupported-media-type";
      break;
    case 503:
      type = "busy";
      break;
    case 500:
      type = "failed";
      break;
    default:
      type = "malformed";
  }
  const std::string title(
      boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status)));
  std::string id;
  for (const auto& [name, value] : res.headers)
    if (name == "X-Request-Id") id = value;
  res.status = status;
  res.setContent(ordered_json{{"type", "urn:nfpa:problem:" + type},
                              {"title", title},
                              {"status", status},
                              {"detail", message},
                              {"requestId", id}}
                         .dump(2, ' ', false, ordered_json::error_handler_t::replace) +
                     "\n",
                 "application/problem+json");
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
    case 405:
      return json::printable(req.method) + " is not served at " + json::printable(req.path);
    case 415:
      return "the request body must be JSON: Content-Type application/json (with or without "
             "charset=utf-8), or none";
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

// Whether a Content-Type names JSON as the service reads it: the media type application/json,
// in any case, and no charset but UTF-8 (the only encoding JSON text is read in); other
// parameters are ignored.
bool namesJson(std::string_view type) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  std::size_t semicolon = type.find(';');
  if (!boost::beast::iequals(trim(type.substr(0, semicolon)), "application/json")) return false;
  while (semicolon != std::string_view::npos) {
    type.remove_prefix(semicolon + 1);
    semicolon = type.find(';');
    const std::string_view parameter = type.substr(0, semicolon);
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos ||
        !boost::beast::iequals(trim(parameter.substr(0, equals)), "charset"))
      continue;
    std::string_view charset = trim(parameter.substr(equals + 1));
    if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
      charset = charset.substr(1, charset.size() - 2);
    if (!boost::beast::iequals(charset, "utf-8")) return false;
  }
  return true;
}

// Whether `path` fits `pattern`, and what the pattern's parameter stands for in it (empty for
// a pattern without one). A pattern has at most one parameter, at its end: "{name}" stands for
// one segment, not empty; "{name...}" for the rest of the path, empty or not.
std::optional<std::string> match(std::string_view pattern, std::string_view path) {
  const std::size_t brace = pattern.find('{');
  if (brace == std::string_view::npos)
    return path == pattern ? std::optional<std::string>("") : std::nullopt;
  if (!path.starts_with(pattern.substr(0, brace))) return std::nullopt;
  const std::string_view rest = path.substr(brace);
  if (!pattern.ends_with("...}") && (rest.empty() || rest.find('/') != std::string_view::npos))
    return std::nullopt;
  return std::string(rest);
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
  host::Workers workers;
  host::Api api;
  // The document says a call needs a token only when the service takes tokens, and states the
  // decimal separator the service runs with (the host sets it before the service starts).
  const std::string openapi =
      openApiDocument(!options.tokenFile.empty(), text::decimalSeparator()).dump(2) + "\n";
  const std::string openapiV2 = openApiV2Document(!options.tokenFile.empty()).dump(2) + "\n";
  http::Server server;

  explicit State(Options o)
      : options(std::move(o)),
        metrics(options.workers),
        workers(options.connectionString, options.workers,
                host::Workers::Events{[this] { metrics.workerTaken(); },
                                      [this] { metrics.workerReturned(); },
                                      [this] { metrics.connectionReopened(); }}),
        api(workers, apiOptions()),
        server(
            limitsOf(options),
            [this](const http::Request& req, http::Response& res) { serve(req, res); },
            [this](int status, const http::Request& req, http::Response& res) {
              // A request whose serving began keeps its id through a failure the server
              // answers 500; one the server refuses before any route sees it (malformed, its
              // head or body over the limits, no room for its body) gets its id here, so that
              // every answer carries one.
              if (const Served* served = std::any_cast<Served>(&res.served))
                res.setHeader("X-Request-Id", served->id);
              else
                beginRequest(req, res);
              if (status == 503) res.setHeader("Retry-After", "1");
              answerRefusal(req, res, status, refusalReason(req, status, server.limits()));
            },
            [this](const http::Request& req, const http::Response& res) { log(req, res); },
            [this](const http::Request& req, http::Response& res) { return admit(req, res); }) {}

  // A route: the requests it serves, whether a caller needs a token for them, and what answers
  // them, given the text that the pattern's parameter stands for.
  struct Route {
    std::string_view verb;
    std::string_view pattern;  // also the route's name in the metrics (match() reads it)
    bool token;
    // The route reads a JSON body: a request that says its body is of another type is refused
    // 415 on its head, its body unread. One that says nothing is read as JSON, as callers
    // that send no Content-Type (a plain HTTP library, a test client) always were.
    bool json;
    void (*handle)(State&, const std::string& parameter, const http::Request&, http::Response&);
  };
  static const Route routes[];
  // The route serving a request, and its parameter's text; nullptr when none does.
  static const Route* route(const http::Request& req, std::string& parameter);
  // The verbs the routes whose pattern fits `path` serve, as an Allow header lists them;
  // empty when no route's pattern fits it.
  static std::string allowed(std::string_view path);

  host::ApiOptions apiOptions() {
    host::ApiOptions o;
    o.dialect = options.dialect;
    o.workerWait = options.workerWait;
    o.keyLifetime = options.keyLifetime;
    o.workerTaken = options.workerTaken;
    o.committed = options.committed;
    o.called = [this](std::string_view method, std::optional<int> result, double seconds,
                      std::size_t lost) {
      metrics.call(method, result, seconds);
      metrics.logRowsLost(lost);
    };
    return o;
  }
  void serveApi(const http::Request& req, http::Response& res);

  bool admit(const http::Request& req, http::Response& res);
  void serve(const http::Request& req, http::Response& res);
  void failed(const http::Request& req, http::Response& res, std::string_view error);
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
  const MethodDescription* method = findMethod(name);
  if (!method) return answerUnknownMethod(res, name);
  Served& served = *std::any_cast<Served>(&res.served);
  served.method = method->name;

  json::CallArguments args;
  try {
    args = json::hostedArguments(*method, req.body, kBody, kOwner);
  } catch (const json::CallInputError& e) {
    return answerError(res, 400, json::refusal(e));
  }
  const std::size_t dialectAt = method->indexOf(Role::Dialect);
  if (!args.given[dialectAt] && !options.dialect.empty())
    args.values[dialectAt] = Variant(options.dialect);

  std::optional<host::Workers::Lease> lease;
  try {
    lease = workers.take(options.workerWait);
  } catch (const host::Unreachable& e) {
    writeLog(ordered_json{{"event", "database unreachable"},
                          {"request_id", served.id},
                          {"error", json::printable(e.what())}}
                 .dump() +
             '\n');
    res.setHeader("Retry-After", "5");
    return answerError(res, 503, "the database cannot be reached");
  }
  if (!lease) {
    res.setHeader("Retry-After", "1");
    return answerError(res, 503, "every worker is busy: try again");
  }

  if (options.workerTaken) options.workerTaken();
  const Clock::time_point start = Clock::now();
  Variant result;
  LostLogRows lost;
  // Counts the call, timed from the method's start so that no wait for a worker is in it, and
  // leaves the log rows it could not write for the request's log line.
  auto finish = [&] {
    metrics.call(method->name, served.result,
                 std::chrono::duration<double>(Clock::now() - start).count());
    metrics.logRowsLost(lost.rows().size());
    served.lostLogRows = lost.rows();
  };
  try {
    result = lease->call(*method, args);
  } catch (const std::exception& e) {
    finish();
    return answerError(
        res, 500, std::string(method->name) + " raised an error: " + json::printable(e.what()));
  }
  if (result.isNumber()) served.result = toInt32(result);
  finish();
  lease.reset();

  res.status = 200;
  res.setContent(json::hostedOutput(*method, result, args), kJson);
}

void Service::State::ready(http::Response& res) {
  std::optional<host::Workers::Lease> lease;
  try {
    lease = workers.take(options.workerWait);
  } catch (const host::Unreachable&) {
    return answerError(res, 503, "the database cannot be reached");
  }
  if (!lease) {
    res.setHeader("Retry-After", "1");
    return answerError(res, 503, "every worker is busy");
  }
  if (!lease->works()) return answerError(res, 503, "the database cannot be reached");
  answerJson(res, {{"status", "ready"}});
}

// Every pattern fits paths that no other pattern fits, so a request has one route at most and
// their order here is the reader's.
//
// A call's method is found by its name without regard to case (/v1/methods/gconsulta_nf_pa calls
// gConsulta_NF_PA), as the component's dispatch by name finds it and as the service has always
// served it; the OpenAPI document spells each method's path as the method table does and says
// that any case is taken. Answering the exact spelling only would turn away callers that work
// today for nothing a caller gains.
const Service::State::Route Service::State::routes[] = {
    {"POST", "/v1/methods/{method}", true, true,
     [](State& s, const std::string& name, const http::Request& req, http::Response& res) {
       s.call(name, req, res);
     }},
    {"GET", "/v1/methods", false, false,
     [](State&, const std::string&, const http::Request&, http::Response& res) {
       answerJson(res, host::methodList());
     }},
    {"GET", "/v1/methods/{method}", false, false,
     [](State&, const std::string& name, const http::Request&, http::Response& res) {
       if (std::optional<ordered_json> d = host::methodDescription(name))
         return answerJson(res, *d);
       answerUnknownMethod(res, name);
     }},
    {"GET", "/v1/openapi.json", false, false,
     [](State& s, const std::string&, const http::Request&, http::Response& res) {
       res.setContent(s.openapi, kJson);
     }},
    {"GET", "/v2/openapi.json", false, false,
     [](State& s, const std::string&, const http::Request&, http::Response& res) {
       res.setContent(s.openapiV2, kJson);
     }},
    {"GET", "/docs", false, false,
     [](State&, const std::string&, const http::Request&, http::Response& res) {
       res.status = 302;
       res.setHeader("Location", "/docs/");
     }},
    {"GET", "/docs/{file...}", false, false,
     [](State&, const std::string& file, const http::Request&, http::Response& res) {
       if (const std::optional<DocsAsset> asset = docsAsset(file))
         return res.setContent(std::string(asset->bytes), std::string(asset->contentType));
       answerError(res, 404, "no such file of the explorer: " + json::printable(file));
     }},
    {"GET", "/healthz", false, false,
     [](State&, const std::string&, const http::Request&, http::Response& res) {
       answerJson(res, {{"status", "ok"}});
     }},
    {"GET", "/readyz", false, false,
     [](State& s, const std::string&, const http::Request&, http::Response& res) { s.ready(res); }},
    {"GET", "/metrics", true, false,
     [](State& s, const std::string&, const http::Request&, http::Response& res) {
       res.setContent(s.metrics.text(), "text/plain; version=0.0.4");
     }},
};

std::string Service::State::allowed(std::string_view path) {
  std::string verbs;
  for (const Route& r : routes)
    if (match(r.pattern, path) && verbs.find(r.verb) == std::string::npos)
      verbs += (verbs.empty() ? "" : ", ") + std::string(r.verb);
  return verbs;
}

const Service::State::Route* Service::State::route(const http::Request& req,
                                                   std::string& parameter) {
  for (const Route& r : routes) {
    if (r.verb != req.method) continue;
    if (std::optional<std::string> p = match(r.pattern, req.path)) {
      parameter = std::move(*p);
      return &r;
    }
  }
  return nullptr;
}

// A caller needs a token for the routes that say so, and is refused on the request's head,
// before its body is read: a stranger makes the service hold no body. A request that no route
// serves is refused to a stranger as well when it aims at a route that needs a token: with that
// route's verb, at any path under the part of its pattern before the parameter
// (POST /v1/methods/a/b); with any verb, at its very path (PUT /metrics). A stranger probing
// there is told no more than that a token is needed.
bool Service::State::admit(const http::Request& req, http::Response& res) {
  std::string parameter;
  const Route* found = route(req, parameter);
  auto aimsAt = [&](const Route& r) {
    const std::size_t brace = r.pattern.find('{');
    return brace == std::string_view::npos
               ? req.path == r.pattern
               : req.method == r.verb && req.path.starts_with(r.pattern.substr(0, brace));
  };
  // Every path under /v2/ but its description is the API's, and needs a token.
  const bool guarded = found
                           ? found->token
                           : req.path.starts_with("/v2/") ||
                                 std::any_of(std::begin(routes), std::end(routes),
                                             [&](const Route& r) { return r.token && aimsAt(r); });
  if (guarded && tokens && !tokens->accepts(req.header("Authorization"))) {
    Served& served = beginRequest(req, res);
    if (found) served.route = found->pattern;
    res.setHeader("WWW-Authenticate", "Bearer");
    answerRefusal(req, res, 401,
                  req.hasHeader("Authorization") ? "the bearer token is not one the service knows"
                                                 : "a bearer token is required");
    return false;
  }
  const std::optional<std::string_view> apiRoute =
      found ? std::nullopt : host::Api::routeOf(req.method, req.path);
  const bool json = found ? found->json : apiRoute && host::Api::readsBody(req.method);
  if (json && req.hasHeader("Content-Type") && !namesJson(req.header("Content-Type"))) {
    Served& served = beginRequest(req, res);
    served.route = found ? found->pattern : *apiRoute;
    answerRefusal(req, res, 415, refusalReason(req, 415, server.limits()));
    return false;
  }
  return true;
}

void Service::State::serve(const http::Request& req, http::Response& res) {
  Served& served = beginRequest(req, res);
  std::string parameter;
  const Route* r = route(req, parameter);
  if (!r && req.path.starts_with("/v2/") && allowed(req.path).empty()) return serveApi(req, res);
  if (!r) {
    // A path the service serves, asked with another verb.
    if (std::string verbs = allowed(req.path); !verbs.empty()) {
      res.setHeader("Allow", std::move(verbs));
      return answerError(res, 405, refusalReason(req, 405, server.limits()));
    }
    return answerError(res, 404, refusalReason(req, 404, server.limits()));
  }
  served.route = r->pattern;
  try {
    r->handle(*this, parameter, req, res);
  } catch (const std::exception& e) {
    failed(req, res, e.what());
  } catch (...) {
    failed(req, res, "an exception of no standard type");
  }
}

// A route's handler that threw: its error is logged with the request's id, and the request is
// answered 500 with nothing of what the handler had begun to answer but the id.
void Service::State::failed(const http::Request& req, http::Response& res, std::string_view error) {
  const std::string id = std::any_cast<Served>(&res.served)->id;
  writeLog(ordered_json{
               {"event", "internal error"}, {"request_id", id}, {"error", json::printable(error)}}
               .dump(-1, ' ', false, ordered_json::error_handler_t::replace) +
           '\n');
  http::Response answer;
  answer.served = std::move(res.served);
  res = std::move(answer);
  res.setHeader("X-Request-Id", id);
  answerRefusal(req, res, 500, refusalReason(req, 500, server.limits()));
}

void Service::State::serveApi(const http::Request& req, http::Response& res) {
  Served& served = *std::any_cast<Served>(&res.served);
  host::ApiAnswer answer =
      api.handle(host::ApiRequest{req.method, req.target, req.headers, req.body, served.id});
  served.route = answer.route;
  served.method = std::move(answer.method);
  served.result = answer.result;
  served.lostLogRows = std::move(answer.lostLogRows);
  res.status = answer.status;
  res.setContent(std::move(answer.body), std::move(answer.contentType));
  for (auto& [name, value] : answer.headers) res.setHeader(std::move(name), std::move(value));
}

void Service::State::log(const http::Request& req, const http::Response& res) {
  const Served* given = std::any_cast<Served>(&res.served);
  Served unserved;  // of a request refused before it was served: malformed, or over a limit
  if (!given) {
    unserved.start = Clock::now();
    unserved.id = requestId({});
  }
  const Served& served = given ? *given : unserved;
  metrics.request(served.route.empty() ? "other" : served.route, res.status);
  writeLog(
      accessLogLine(AccessEntry{std::chrono::system_clock::now(), served.id, req.method,
                                json::printable(req.path), res.status, served.method, served.result,
                                std::chrono::duration<double>(Clock::now() - served.start).count()},
                    served.lostLogRows));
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
