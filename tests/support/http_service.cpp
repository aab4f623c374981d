#include "support/http_service.h"

#include <gtest/gtest.h>

#include <utility>

namespace nfpa::testing {

std::string HttpAnswer::header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

HttpAnswer answerOf(const httplib::Result& result) {
  HttpAnswer answer;
  if (!result) {
    answer.text = "request failed: " + httplib::to_string(result.error());
    return answer;
  }
  answer.status = result->status;
  answer.text = result->body;
  answer.headers = result->headers;
  answer.body = nlohmann::ordered_json::parse(result->body, nullptr, false);
  if (answer.body.is_discarded()) answer.body = nullptr;
  return answer;
}

service::Options serviceOptions(const Database& db, int workers) {
  service::Options o;
  o.connectionString = db.connectionString();
  o.host = "127.0.0.1";
  o.port = 0;
  o.workers = workers;
  return o;
}

RunningService::RunningService(service::Options options) {
  service_.emplace(std::move(options));
  port_ = service_->bind();
  runner_ = std::thread([this] { service_->run(); });
}

RunningService::~RunningService() {
  service_->stop();
  runner_.join();
}

httplib::Client RunningService::client() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_keep_alive(true);
  c.set_read_timeout(120);
  c.set_write_timeout(120);
  return c;
}

namespace {

httplib::Headers withToken(const std::string& token) {
  httplib::Headers h;
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  return h;
}

}  // namespace

HttpAnswer RunningService::get(const std::string& path, const std::string& token) const {
  httplib::Client c = client();
  return answerOf(c.Get(path, withToken(token)));
}

HttpAnswer RunningService::post(const std::string& path, const std::string& body,
                                const std::string& token) const {
  httplib::Client c = client();
  return answerOf(c.Post(path, withToken(token), body, "application/json"));
}

HttpAnswer RunningService::call(const std::string& method, const nlohmann::ordered_json& params,
                                const std::string& token) const {
  return post("/v1/methods/" + method, params.dump(), token);
}

}  // namespace nfpa::testing
