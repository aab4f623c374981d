/*
 * Runs the HTTP service for tests in two ways and calls it over loopback HTTP. RunningService
 * hosts the service in this process: it binds to a port picked at bind time, runs it on its own
 * thread and stops it on destruction. ServiceProcess spawns the tool as a child process, reads the
 * port from the first line the child prints, and ends it with SIGTERM. Each request uses a fresh
 * httplib client, and answerOf turns every reply or transport error into an HttpAnswer.
 */
#include "support/http_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace nfpa::test {

// A name with no header gives an empty string, so a test cannot tell a missing header from an
// empty one.
std::string HttpAnswer::header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

int HttpAnswer::result() const {
  // A body that is not an object, or whose "result" is missing or not an integer, gives -1; for
  // example {"result": "0"} gives -1.
  const auto it = body.is_object() ? body.find("result") : body.end();
  return it != body.end() && it->is_number_integer() ? it->get<int>() : -1;
}

nlohmann::ordered_json HttpAnswer::params() const {
  const auto it = body.is_object() ? body.find("params") : body.end();
  return it != body.end() && it->is_object() ? *it : nlohmann::ordered_json::object();
}

HttpAnswer answerOf(const httplib::Result& result) {
  HttpAnswer answer;
  // On a transport error the status stays 0, the headers stay empty and the body stays null, so
  // only the text says what went wrong.
  if (!result) {
    answer.text = "request failed: " + httplib::to_string(result.error());
    return answer;
  }
  answer.status = result->status;
  answer.text = result->body;
  answer.headers = result->headers;
  // With exceptions disabled, a body that is not JSON (an empty one included) parses to a
  // discarded value rather than throwing; the next line turns it into null.
  answer.body = nlohmann::ordered_json::parse(result->body, nullptr, false);
  if (answer.body.is_discarded()) answer.body = nullptr;
  return answer;
}

service::Options serviceOptions(const Database& db, int workers) {
  service::Options o;
  o.connectionString = db.connectionString();
  o.host = "127.0.0.1";
  // Port 0 lets bind choose a free port, which RunningService reads back as its port.
  o.port = 0;
  o.workers = workers;
  return o;
}

RunningService::RunningService(service::Options options) {
  service_.emplace(std::move(options));
  // The bind happens before the runner thread starts, so the port is known and accepting as soon
  // as the constructor returns. The lambda captures this, which stays valid because the object
  // cannot be copied.
  port_ = service_->bind();
  runner_ = std::thread([this] { service_->run(); });
}

RunningService::~RunningService() {
  // stop comes before join, so that run can return and join does not wait on a serving loop.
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
  // An empty token sends no Authorization header at all, which lets tests make unauthenticated
  // calls.
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  return h;
}

}  // namespace

HttpAnswer RunningService::get(const std::string& path, const std::string& token) const {
  httplib::Client c = client();
  // A new client per request, so no connection is shared between calls made through get, post or
  // call.
  return answerOf(c.Get(path, withToken(token)));
}

HttpAnswer RunningService::post(const std::string& path, const std::string& body,
                                const std::string& token) const {
  httplib::Client c = client();
  return answerOf(c.Post(path, withToken(token), body, "application/json"));
}

HttpAnswer RunningService::call(const std::string& method, const nlohmann::ordered_json& params,
                                const std::string& token) const {
  // For example, call("x", {{"a", 1}}) posts {"a":1} to /v1/methods/x.
  return post("/v1/methods/" + method, params.dump(), token);
}

}  // namespace nfpa::test

namespace nfpa::test {

ServiceProcess::ServiceProcess(const std::vector<std::string>& args) {
  // argv points into the strings of `all`, so `all` must outlive posix_spawn.
  std::vector<std::string> all = {NFPA_TOOL, "serve", "--listen", "127.0.0.1:0"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, stdout becomes the pipe's write end, the read end is closed and stderr goes to
  // /dev/null.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    // Setting pid_ to -1 makes the stop() in the destructor a no-op for a child that never
    // started.
    pid_ = -1;
    throw std::runtime_error(std::string("cannot start ") + NFPA_TOOL);
  }
  // "nfpa serve: listening on http://127.0.0.1:PORT"
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  const std::size_t colon = line.rfind(':');
  if (!line.starts_with("nfpa serve: listening on ") || colon == std::string::npos) {
    // A throwing constructor runs no destructor, so the child is stopped here before the exception
    // leaves.
    stop();
    throw std::runtime_error("nfpa serve did not start: \"" + line + "\"");
  }
  port_ = std::stoi(line.substr(colon + 1));
}

ServiceProcess::~ServiceProcess() {
  stop();
}

httplib::Client ServiceProcess::client() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_keep_alive(true);
  c.set_read_timeout(120);
  return c;
}

void ServiceProcess::signal(int number) const {
  // The guard matters because kill with -1 would address every process the caller may signal.
  if (pid_ > 0) ::kill(pid_, number);
}

// A second call returns -1; the destructor calls stop() too, so a test that stopped the process
// early leaves nothing behind.
int ServiceProcess::stop() {
  if (pid_ < 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  // A child ended by a signal reports 128 plus the signal number, as shells do: SIGTERM (15) gives
  // 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace nfpa::test
