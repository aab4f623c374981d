// Test support: the HTTP service on a free loopback port, over the test's database (embedded or
// on the test server), and a real HTTP client to call it with.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "service/service.h"
#include "support/fixture.h"

namespace nfpa::test {

// What the service answered: the status, the body as JSON (null when it is not JSON) and as
// text, and the headers.
struct HttpAnswer {
  int status = 0;
  nlohmann::ordered_json body;
  std::string text;
  httplib::Headers headers;
  std::string header(const std::string& name) const;
  // The method's result code; -1 when the answer holds none.
  int result() const;
  // The answer's params; an empty object when it holds none.
  nlohmann::ordered_json params() const;
};

class RunningService {
 public:
  // Starts the service; its connection string is options.connectionString.
  explicit RunningService(service::Options options);
  ~RunningService();
  RunningService(const RunningService&) = delete;
  RunningService& operator=(const RunningService&) = delete;

  int port() const { return port_; }
  // A new client with keep-alive, as a front end keeps one.
  httplib::Client client() const;

  HttpAnswer get(const std::string& path, const std::string& token = {}) const;
  HttpAnswer post(const std::string& path, const std::string& body,
                  const std::string& token = {}) const;
  // POST /v1/methods/METHOD with the JSON object `params`.
  HttpAnswer call(const std::string& method, const nlohmann::ordered_json& params,
                  const std::string& token = {}) const;

  service::Service& service() { return *service_; }

 private:
  std::optional<service::Service> service_;
  std::thread runner_;
  int port_ = 0;
};

// What an answer object of the HTTP client says, made into a HttpAnswer; the status is 0 when
// the request failed on the way (the message then says why).
HttpAnswer answerOf(const httplib::Result& result);

// The service's options for the test's database on a free loopback port.
service::Options serviceOptions(const Database& db, int workers = 4);

}  // namespace nfpa::test

namespace nfpa::test {

// `nfpa serve` as a process of its own, as an operator starts it: the port is read from the
// first line it prints; stop() sends SIGTERM and answers its exit status.
class ServiceProcess {
 public:
  // `args` follow "nfpa serve"; "--listen 127.0.0.1:0" is added.
  explicit ServiceProcess(const std::vector<std::string>& args);
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  int port() const { return port_; }
  httplib::Client client() const;
  void signal(int number) const;
  int stop();

 private:
  int pid_ = -1;
  int port_ = 0;
};

}  // namespace nfpa::test
