// Sixteen front ends at once against one service, each with its own keep-alive connection,
// mixing registrations with readings: every answer is the right one, and every registration is
// stored once and whole.
#include <gtest/gtest.h>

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

TEST(HttpConcurrency, SixteenClientsMixingCallsLoseNothing) {
  const text::DecimalSeparatorScope comma(',');  // the sample invoices' decimals
  test::Database db;
  service::Options options = test::serviceOptions(db, 4);
  // Correctness, not refusals, is under test: a loaded machine must not turn waits into 503s.
  options.workerWait = std::chrono::seconds(120);
  test::RunningService service(options);
  constexpr int kClients = 16, kCalls = 100;
  const ordered_json context = {{"invntBase_dados", "SQLSERVER"}, {"invntUsuario_internet_id", 7}};
  ordered_json listing = context;
  listing["INvntSolicit_Embarque_Container_ID"] = 1;
  const test::HttpAnswer reference = service.call("gConsulta_Lista_Emb_Dest_PA", listing);
  ASSERT_EQ(reference.result(), 0) << reference.text;

  std::vector<std::vector<std::string>> wrong(kClients);
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t) {
    clients.emplace_back([&, t] {
      httplib::Client client = service.client();
      const auto call = [&](const std::string& method, const ordered_json& params) {
        return test::answerOf(
            client.Post("/v1/methods/" + method, params.dump(), "application/json"));
      };
      ordered_json lastRead;
      std::string prefix;
      for (int i = 0; i < kCalls; ++i) {
        const std::string where = "client " + std::to_string(t) + " call " + std::to_string(i);
        if (i % 4 == 0) {  // a registration of three invoices of its own
          prefix = "T" + std::to_string(t) + "-" + std::to_string(i / 4) + "-";
          ordered_json params = context;
          for (const auto& [name, value] :
               sample::declaration(load::containerNumber(t, i / 4), sample::invoices(3, prefix)))
            params[name] = json::encode(value);
          const test::HttpAnswer a = call("gGrava_NF_PA", params);
          if (a.status != 200 || a.result() != 0) {
            wrong[t].push_back(where + ": " + a.text.substr(0, 400));
            continue;
          }
          lastRead = context;
          lastRead["INvntSolicit_Embarque_Container_ID"] =
              a.params()["IOvntSolicit_Embarque_Container_ID"];
          for (const char* id : {"IOvntEmbarcador_id", "IOvntEND_EMBARCADOR_ID"}) lastRead[id] = 1;
          for (const char* id : {"IOvntDestinatario_id", "IOvntEND_DESTINATARIO_ID"})
            lastRead[id] = 2;
        } else if (i % 4 == 1) {  // its own invoices read back
          const test::HttpAnswer a = call("gConsulta_NF_PA", lastRead);
          const ordered_json numbers = a.params()["OUTmtzNota_Fiscal"][1];
          if (a.status != 200 || a.result() != 0 || numbers.size() < 3 ||
              numbers[0] != prefix + "1" || numbers[1] != prefix + "2" ||
              numbers[2] != prefix + "3")
            wrong[t].push_back(where + ": " + a.text.substr(0, 400));
        } else {  // the demo request's shipper and recipients
          const test::HttpAnswer a = call("gConsulta_Lista_Emb_Dest_PA", listing);
          if (a.status != 200 || a.body != reference.body)
            wrong[t].push_back(where + ": " + a.text.substr(0, 400));
        }
      }
    });
  }
  for (std::thread& c : clients) c.join();
  for (int t = 0; t < kClients; ++t) EXPECT_TRUE(wrong[t].empty()) << wrong[t].front();
  EXPECT_EQ(load::problems(db.connectionString(), kClients * kCalls / 4),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace nfpa
