// Two copies of the service, as two processes on two ports, against one database, as copies
// run behind a load balancer: registrations through both at once are all stored, each once and
// whole. On the embedded engine the database is a file both processes open.
#include <gtest/gtest.h>

#include <filesystem>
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
  testing::Database db;
  std::string connection = db.connectionString();
  std::filesystem::path file;
  if (!db.onServer()) {
    file = std::filesystem::temp_directory_path() /
           ("nfpa-two-services-" + std::to_string(::getpid()) + ".db");
    connection = "Provider=SQLite;Data Source=" + load::createDatabase(file.string());
  }
  std::vector<std::unique_ptr<testing::ServiceProcess>> services;
  for (int i = 0; i < 2; ++i)
    services.push_back(std::make_unique<testing::ServiceProcess>(std::vector<std::string>{
        "--connection", connection, "--workers", "2", "--decimal-separator", ","}));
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
        const testing::HttpAnswer a = testing::answerOf(
            client.Post("/v1/methods/gGrava_NF_PA", params.dump(), "application/json"));
        if (a.status != 200 || a.body["result"] != 0) wrong[t].push_back(a.text.substr(0, 400));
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

}  // namespace
}  // namespace nfpa
