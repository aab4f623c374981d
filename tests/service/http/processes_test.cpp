// nfpa serve as processes of its own, as an operator runs it. Two copies on two ports against
// one database, as copies run behind a load balancer: registrations through both at once are
// all stored, each once and whole (on the embedded engine the database is a file both
// processes open). SIGHUP and SIGTERM do what the operator asks.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "json/variant.h"
#include "support/declaration.h"
#include "support/http_service.h"
#include "support/load.h"

namespace nfpa {
namespace {

using nlohmann::ordered_json;

TEST(HttpTwoServices, RegistrationsThroughBothAtOnceAreStoredOnce) {
  test::Database db;
  std::string connection = db.connectionString();
  std::filesystem::path file;
  if (!db.onServer()) {
    file = std::filesystem::temp_directory_path() /
           ("nfpa-two-services-" + std::to_string(::getpid()) + ".db");
    connection = "Provider=SQLite;Data Source=" + load::createDatabase(file.string());
  }
  std::vector<std::unique_ptr<test::ServiceProcess>> services;
  for (int i = 0; i < 2; ++i)
    services.push_back(std::make_unique<test::ServiceProcess>(
        std::vector<std::string>{"--connection", connection, "--workers", "2", "--worker-wait",
                                 "120", "--decimal-separator", ","}));
  ASSERT_NE(services[0]->port(), services[1]->port());

  constexpr int kClients = 8, kEach = 10;
  std::vector<std::vector<std::string>> wrong(kClients);
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t)
    clients.emplace_back([&, t] {
      httplib::Client client = services[t % 2]->client();
      for (int i = 0; i < kEach; ++i) {
        ordered_json params = {{"invntBase_dados", "SQLSERVER"}, {"invntUsuario_internet_id", 7}};
        const std::string prefix = "T" + std::to_string(t) + "-" + std::to_string(i) + "-";
        for (const auto& [name, value] :
             sample::declaration(load::containerNumber(t, i), sample::invoices(3, prefix)))
          params[name] = json::encode(value);
        const test::HttpAnswer a = test::answerOf(
            client.Post("/v1/methods/gGrava_NF_PA", params.dump(), "application/json"));
        if (a.status != 200 || a.result() != 0) wrong[t].push_back(a.text.substr(0, 400));
      }
    });
  for (std::thread& c : clients) c.join();
  for (int t = 0; t < kClients; ++t) EXPECT_TRUE(wrong[t].empty()) << wrong[t].front();
  EXPECT_EQ(load::problems(connection, kClients * kEach), std::vector<std::string>{});
  // SIGTERM ends each copy with status 0.
  for (auto& s : services) EXPECT_EQ(s->stop(), 0);
  if (!file.empty())
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
}

// The service as an operator runs it: SIGHUP reads the token file again, and a token taken out
// of it is refused from then on.
TEST(HttpServiceProcess, SighupReadsTheTokenFileAgain) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("nfpa-sighup-tokens-" + std::to_string(::getpid()));
  std::ofstream(file) << "first-token-0123456789\n";
  test::ServiceProcess service({"--demo", "--token-file", file.string()});
  const auto status = [&](const std::string& token) {
    httplib::Client client = service.client();
    const httplib::Result r = client.Get("/metrics", {{"Authorization", "Bearer " + token}});
    return r ? r->status : 0;
  };
  EXPECT_EQ(status("first-token-0123456789"), 200);
  std::ofstream(file) << "second-token-9876543210\n";
  service.signal(SIGHUP);
  // The signal is taken on a thread of its own: ask until the new token is known.
  int second = 0;
  for (int i = 0; i < 200 && (second = status("second-token-9876543210")) != 200; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(second, 200);
  EXPECT_EQ(status("first-token-0123456789"), 401);
  EXPECT_EQ(service.stop(), 0);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace nfpa
