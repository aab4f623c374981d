#include "service/service.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <sys/socket.h>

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
#include "json/call.h"
#include "json/variant.h"
#include "refdb/refdb.h"
#include "service/access_log.h"
#include "service/docs_assets.h"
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

// What the access log and the metrics need of the request a thread is serving. cpp-httplib
// serves a request from start to end on one thread, and its logger runs there last.
struct RequestContext {
  bool begun = false;
  Clock::time_point start;
  std::string id;
  std::string route;   // the route's template, never the raw path
  std::string method;  // the component's method called, if any
  std::optional<int> result;
};
thread_local RequestContext t_request;

void answerError(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(
      ordered_json{{"error", message}}.dump(-1, ' ', false, ordered_json::error_handler_t::replace),
      kJson);
}

void answerJson(httplib::Response& res, const ordered_json& body) {
  res.status = 200;
  res.set_content(body.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n", kJson);
}

// The reason a status is answered with when no handler said more (cpp-httplib's own refusals:
// a body over the limit, a path no route serves, a malformed request).
std::string defaultReason(const httplib::Request& req, int status, std::size_t maxBody) {
  switch (status) {
    case 400:
      return "malformed request";
    case 404:
      return "no such endpoint: " + req.method + " " + json::printable(req.path);
    case 405:
      return "method not allowed: " + req.method + " " + json::printable(req.path);
    case 413:
      return "the request body is larger than the service takes (" + std::to_string(maxBody) +
             " bytes, --max-body)";
    case 414:
      return "the request line is too long";
    default:
      return "the request was refused (HTTP status " + std::to_string(status) + ")";
  }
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
  httplib::Server server;
  const std::string openapi = openApiDocument().dump(2) + "\n";
  int listening = -1;  // the listening socket, once bound
  std::atomic<bool> started{false}, finished{false}, stopping{false};

  explicit State(Options o)
      : options(std::move(o)),
        metrics(options.workers),
        workers(
            options.connectionString, options.workers,
            Workers::Events{[this] { metrics.workerTaken(); }, [this] { metrics.workerReturned(); },
                            [this] { metrics.connectionReopened(); }}) {}

  bool authorized(const httplib::Request& req) const {
    return !tokens || tokens->accepts(req.get_header_value("Authorization"));
  }

  void call(const httplib::Request& req, httplib::Response& res);
  void ready(httplib::Response& res);
  void routes();
};

void Service::State::call(const httplib::Request& req, httplib::Response& res) {
  t_request.route = "/v1/methods/{method}";
  const MethodDescription* method = findMethod(req.matches[1].str());
  if (!method) {
    answerError(res, 404,
                "unknown method \"" + json::printable(req.matches[1].str()) +
                    "\" (GET /v1/methods lists them)");
    return;
  }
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
    std::cerr << ordered_json{{"event", "database unreachable"},
                              {"request_id", t_request.id},
                              {"error", json::printable(e.what())}}
                     .dump()
              << '\n';
    res.set_header("Retry-After", "5");
    answerError(res, 503, "the database cannot be reached");
    return finish(503);
  }
  if (!lease) {
    res.set_header("Retry-After", "1");
    answerError(res, 503, "every worker is busy: try again");
    return finish(503);
  }

  if (options.workerTaken) options.workerTaken();
  Variant result;
  try {
    result = lease->call(*method, args);
  } catch (const std::exception& e) {
    answerError(res, 500,
                std::string(method->name) + " raised an error: " + json::printable(e.what()));
    return finish(500);
  }
  if (result.isNumber()) t_request.result = toInt32(result);
  lease.reset();

  res.status = 200;
  res.set_content(json::hostedOutput(*method, result, args), kJson);
  finish(200);
}

void Service::State::ready(httplib::Response& res) {
  std::optional<Workers::Lease> lease;
  try {
    lease = workers.take(options.workerWait);
  } catch (const Unreachable&) {
    return answerError(res, 503, "the database cannot be reached");
  }
  if (!lease) {
    res.set_header("Retry-After", "1");
    return answerError(res, 503, "every worker is busy");
  }
  if (!lease->works()) return answerError(res, 503, "the database cannot be reached");
  answerJson(res, {{"status", "ready"}});
}

void Service::State::routes() {
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    t_request = RequestContext{true, Clock::now(), requestId(req.get_header_value("X-Request-Id")),
                               "",   "",           std::nullopt};
    res.set_header("X-Request-Id", t_request.id);
    const bool guarded =
        (req.method == "POST" && req.path.starts_with("/v1/methods/")) || req.path == "/metrics";
    if (guarded && !authorized(req)) {
      res.set_header("WWW-Authenticate", "Bearer");
      answerError(res, 401,
                  req.has_header("Authorization") ? "the bearer token is not one the service knows"
                                                  : "a bearer token is required");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.Post(R"(/v1/methods/([^/]+))",
              [this](const httplib::Request& req, httplib::Response& res) { call(req, res); });
  server.Get("/v1/methods", [](const httplib::Request&, httplib::Response& res) {
    t_request.route = "/v1/methods";
    answerJson(res, methodList());
  });
  server.Get(R"(/v1/methods/([^/]+))", [](const httplib::Request& req, httplib::Response& res) {
    t_request.route = "/v1/methods/{method}";
    if (std::optional<ordered_json> d = methodDescription(req.matches[1].str()))
      return answerJson(res, *d);
    answerError(res, 404,
                "unknown method \"" + json::printable(req.matches[1].str()) +
                    "\" (GET /v1/methods lists them)");
  });
  server.Get("/v1/openapi.json", [this](const httplib::Request&, httplib::Response& res) {
    t_request.route = "/v1/openapi.json";
    res.set_content(openapi, kJson);
  });
  server.Get("/docs", [](const httplib::Request&, httplib::Response& res) {
    t_request.route = "/docs";
    res.set_redirect("/docs/");
  });
  server.Get(R"(/docs/(.*))", [](const httplib::Request& req, httplib::Response& res) {
    t_request.route = "/docs/";
    const std::optional<DocsAsset> asset = docsAsset(req.matches[1].str());
    if (!asset)
      return answerError(res, 404,
                         "no such file of the explorer: " + json::printable(req.matches[1].str()));
    res.set_content(std::string(asset->bytes), std::string(asset->contentType));
  });
  server.Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
    t_request.route = "/healthz";
    answerJson(res, {{"status", "ok"}});
  });
  server.Get("/readyz", [this](const httplib::Request&, httplib::Response& res) {
    t_request.route = "/readyz";
    ready(res);
  });
  server.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
    t_request.route = "/metrics";
    res.set_content(metrics.text(), "text/plain; version=0.0.4");
  });

  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [this](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        answerError(res, res.status, defaultReason(req, res.status, options.maxBody));
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                  std::exception_ptr) { answerError(res, 500, "internal error"); });
  server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    RequestContext context = std::exchange(t_request, RequestContext{});
    if (!context.begun) {  // refused before routing: an oversized body, a malformed request
      context.start = Clock::now();
      context.id = requestId({});
    }
    if (context.method.empty())
      metrics.request(context.route.empty() ? "other" : context.route, res.status);
    const std::string path = req.path.substr(0, req.path.find('?'));
    std::cerr << accessLogLine(
        AccessEntry{std::chrono::system_clock::now(), context.id, req.method, json::printable(path),
                    res.status, context.method, context.result,
                    std::chrono::duration<double>(Clock::now() - context.start).count()});
  });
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

  s.server.set_tcp_nodelay(true);
  // Debian's cpp-httplib listens with a backlog of 5, fixed when it was built: a sixth client
  // connecting at once has its SYN dropped and retries a second later. The listening socket is
  // noted here, as it is made, so that bind() can listen on it again with the system's backlog.
  s.server.set_socket_options([&s](socket_t sock) {
    httplib::default_socket_options(sock);
    s.listening = sock;
  });
  s.server.set_payload_max_length(s.options.maxBody);
  s.server.set_read_timeout(s.options.readTimeout);
  s.server.set_write_timeout(s.options.writeTimeout);
  s.server.set_keep_alive_timeout(s.options.keepAlive.count());
  // A client that keeps its connection busy keeps it; one that idles gives the thread back
  // after keepAlive.
  s.server.set_keep_alive_max_count(100000);
  const int threads = s.options.connections < 1 ? 1 : s.options.connections;
  s.server.new_task_queue = [threads] {
    return new httplib::ThreadPool(static_cast<std::size_t>(threads));
  };
  s.routes();
}

Service::~Service() = default;

int Service::bind() {
  const int port = state_->options.port == 0
                       ? state_->server.bind_to_any_port(state_->options.host)
                       : (state_->server.bind_to_port(state_->options.host, state_->options.port)
                              ? state_->options.port
                              : -1);
  if (port < 0)
    throw std::runtime_error("cannot listen on " + state_->options.host + ":" +
                             std::to_string(state_->options.port));
  if (state_->listening >= 0) ::listen(state_->listening, SOMAXCONN);
  return port;
}

void Service::run() {
  State& s = *state_;
  s.started = true;
  if (!s.stopping) s.server.listen_after_bind();
  s.finished = true;
}

void Service::stop() {
  State& s = *state_;
  s.stopping = true;
  // cpp-httplib's stop() does nothing before its loop runs: once run() has begun, wait for the
  // loop, so that a stop right after the start is not lost.
  while (s.started && !s.finished && !s.server.is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  s.server.stop();
}

void Service::reloadTokens() {
  if (state_->tokens) state_->tokens->reload();
}

}  // namespace nfpa::service
