// The roads of docs/walkthrough.md over HTTP, as a front end in any language makes them: a
// registration, and the EDI invoices taken over and deleted. The answer's params are the next
// call's input, as the tool's output is.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/declaration.h"
#include "support/http_service.h"

namespace nfpa {
namespace {

using nlohmann::ordered_json;
using test::Database;
using test::HttpAnswer;
using test::RunningService;

class HttpRoads : public testing::Test {
 protected:
  Database db_;
  RunningService service_{test::serviceOptions(db_)};

  // A call by user 7; the answer's result code must be `expected`.
  ordered_json call(const std::string& method, ordered_json params, int expected = 0) {
    params["invntBase_dados"] = "SQLSERVER";
    params["invntUsuario_internet_id"] = 7;
    const HttpAnswer answer = service_.call(method, params);
    EXPECT_EQ(answer.status, 200) << answer.text;
    EXPECT_EQ(answer.result(), expected) << answer.text;
    EXPECT_FALSE(answer.params().contains("invntConecta_db")) << answer.text;
    return answer.params();
  }
};

TEST_F(HttpRoads, Registration) {
  const text::DecimalSeparatorScope comma(',');
  std::ifstream example(std::string(NFPA_EXAMPLES) + "/declaration.json");
  const ordered_json declaration = ordered_json::parse(example);

  // The question about NF-8002's values, then the confirmed declaration sent again.
  const ordered_json first = call("gGrava_NF_PA", declaration, 10);
  EXPECT_NE(first.at("outvntMsg_Ret").get<std::string>().find("Nota Fiscal NF-8002 est"),
            std::string::npos);
  const ordered_json stored = call("gGrava_NF_PA", first);
  EXPECT_EQ(test::countOf(db_, "NOTA_FISCAL WHERE NUM_NOTA_FISCAL LIKE 'NF-800_'"), 3);

  const ordered_json read =
      call("gConsulta_NF_PA",
           {{"INvntSolicit_Embarque_Container_ID", stored.at("IOvntSolicit_Embarque_Container_ID")},
            {"IOvntEmbarcador_id", stored.at("INvntEmbarcador_ID")},
            {"IOvntEND_EMBARCADOR_ID", stored.at("INvntEND_EMBARCADOR_ID")},
            {"IOvntDestinatario_id", 2},
            {"IOvntEND_DESTINATARIO_ID", 2}});

  // The matrix read back sent again: an update that adds no row to any table.
  const std::string before = db_.rowCounts();
  ordered_json update = stored;
  update["mtzNotas_Fiscais"] = read.at("OUTmtzNota_Fiscal");
  const ordered_json updated = call("gGrava_NF_PA", update);
  EXPECT_EQ(db_.rowCounts(), before);

  // A row emptied deletes its invoice; a weight changed recomputes the document's totals.
  ordered_json changed = updated;
  ordered_json& m = changed["mtzNotas_Fiscais"];
  for (int c = 1; c <= 9; ++c) m[c][1] = "";
  m[5][0] = "1500";
  call("gGrava_NF_PA", changed);
  EXPECT_EQ(test::countOf(db_, "NOTA_FISCAL WHERE NUM_NOTA_FISCAL LIKE 'NF-800_'"), 2);
  EXPECT_EQ(test::countOf(db_,
                          "DOCTO_TRANSPORTE d JOIN NOTA_FISCAL nf ON nf.DOCTO_TRANSPORTE_ID = "
                          "d.DOCTO_TRANSPORTE_ID WHERE nf.NUM_NOTA_FISCAL = 'NF-8001' AND "
                          "d.PESO_TOTAL = 1500"),
            1);
}

// A registration over HTTP whose items cannot be written, after its request and invoices were:
// the answer is 10, the database is as it was, and every parameter is as it was sent but the
// message. Sent again as it came back, it fails the same way and still leaves nothing.
TEST_F(HttpRoads, ARegistrationFailingHalfWayLeavesNothing) {
  const text::DecimalSeparatorScope comma(',');
  std::ifstream example(std::string(NFPA_EXAMPLES) + "/declaration.json");
  const ordered_json confirmed = call("gGrava_NF_PA", ordered_json::parse(example), 10);
  db_.replaceBody("SP_512_INC_ITEM_NF_PA1", "SELECT * FROM NO_SUCH_TABLE;");
  const std::string before = db_.contents();

  const ordered_json failed = call("gGrava_NF_PA", confirmed, 10);
  EXPECT_EQ(db_.contents(), before);
  // It failed where it was made to, past the checks: the log names the missing table.
  const auto log = db_.logRows().rows;
  ASSERT_FALSE(log.empty());
  EXPECT_NE(text::toUpper(test::Database::loggedText(log.back())).find("NO_SUCH_TABLE"),
            std::string::npos);
  // The message aside, and the confirmation marks (column 11), which the next call must find.
  ordered_json asSent = confirmed;
  asSent["outvntMsg_Ret"] = failed.at("outvntMsg_Ret");
  asSent["mtzNotas_Fiscais"][11] = failed.at("mtzNotas_Fiscais").at(11);
  for (auto it = asSent.begin(); it != asSent.end(); ++it)
    EXPECT_EQ(failed.at(it.key()), it.value()) << it.key();

  call("gGrava_NF_PA", failed, 10);
  EXPECT_EQ(db_.contents(), before);
}

// A column of an answer's matrix, as a one-dimensional array over its rows.
ordered_json column(const ordered_json& matrix, int c) {
  return matrix.at(c);
}

TEST_F(HttpRoads, Edi) {
  const ordered_json listed = call("gConsulta_NF_PA_EDI", {{"INvntEmbarcador_ID", 1},
                                                           {"INvntIE_Emb", "110042490114"},
                                                           {"INvntOrdem_Servico_ID", 1},
                                                           {"INvntBooking_ID", 1},
                                                           {"INvntVIAGEM_NAVIO_ID", 1},
                                                           {"INvntNum_Container", "TCLU9876543"},
                                                           {"INvntTab_Tipo_Container_ID", 1},
                                                           {"INvntTara", "2200"},
                                                           {"INvntLacre1", "CM7000001"}});
  const ordered_json& edi = listed.at("OUTmtzNota_EDI");
  ordered_json takeOver = {{"INvntSolicit_Embarque_Container_ID", ""},
                           {"INvntBooking_ID", 1},
                           {"INvntFlag_Redespachar", "N"},
                           {"INvntEmbarcador_ID", 1},
                           {"INvntIE_Emb", "110042490114"},
                           {"INvntEND_EMBARCADOR_ID", 1},
                           {"INvntOrdem_Servico_ID", 1},
                           {"INvntVIAGEM_NAVIO_ID", 1},
                           {"INvntTab_Tipo_Container_ID", 1},
                           {"INvntTara", "2200"},
                           {"INvntLacre1", "CM7000001"},
                           {"INarrFlag_Selecionado", {"S", "S"}},
                           {"INvntContainer_ID", listed.at("OUTvntCONTAINER_ID")}};
  for (const auto& [array, c] : sample::ediTakeOverColumns()) takeOver[array] = column(edi, c);
  const ordered_json taken = call("gGrava_NF_PA_EDI", takeOver);
  const ordered_json request = taken.at("INvntSolicit_Embarque_Container_ID");

  // Sent again, the take-over finds the invoices taken: refused, it changes nothing but the log.
  const std::string before = db_.contents();
  call("gGrava_NF_PA_EDI", takeOver, 10);
  EXPECT_EQ(db_.contents(), before);

  const ordered_json read =
      call("gConsulta_NF_PA", {{"INvntSolicit_Embarque_Container_ID", request},
                               {"IOvntEmbarcador_id", 1},
                               {"IOvntEND_EMBARCADOR_ID", 1},
                               {"IOvntDestinatario_id", 2},
                               {"IOvntEND_DESTINATARIO_ID", 2}});
  call("gExclui_NF_PA", {{"INvntSolicit_Embarque_Container_ID", request},
                         {"INmtzNotas_Fiscais", read.at("OUTmtzNota_Fiscal")}});
  call("gExclui_NF_Todas_PA", {{"INvntSolicit_Embarque_Container_ID", request}});
  EXPECT_EQ(test::countOf(db_, "NOTA_FISCAL_EDI WHERE NOTA_FISCAL_ID IS NULL"), 2);
}

}  // namespace
}  // namespace nfpa
