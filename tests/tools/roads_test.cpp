// The roads of docs/walkthrough.md typed through the tool: a registration, and the EDI invoices
// taken over and deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "drivers/driver.h"
#include "support/declaration.h"
#include "tools/cli_fixture.h"

namespace nfpa {
namespace {

using test::CliTest;
using test::nfpaTool;
using test::ToolRun;
namespace fs = std::filesystem;

// The registration road as a user types it (docs/walkthrough.md): the example declaration asks
// its question, passes the second time, is read back, sent again as an update, then has a row
// emptied and a weight changed. --take carries values from one call's output to the next.
TEST_F(CliTest, RegistrationRoadThroughTheTool) {
  // The test works in its own subdirectory of the fixture's dir_, on a fresh database file built
  // by "init --demo".
  const fs::path dir = *dir_ / "road";
  fs::create_directories(dir);
  const std::string file = (dir / "terminal.db").string();
  ASSERT_EQ(nfpaTool({"init", "--db", file, "--demo"}).status, 0);
  // Every call runs against the same file as user 7 with a comma decimal separator. The extra
  // arguments, the --take pairs, are appended after these. input is handed to nfpaTool together
  // with the arguments.
  const auto callOn = [&](const std::string& method, const std::string& input,
                          std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {
        "call", method, "--db", file, "--user", "7", "--decimal-separator", ","};
    args.insert(args.end(), extra.begin(), extra.end());
    return nfpaTool(args, input);
  };
  // Saves one call's output to a file in the test directory and returns its path. --take names its
  // source as "path:PARAMETER", so a call's output must be on disk before a later call can take
  // from it.
  const auto keep = [&](const std::string& name, const std::string& text) {
    std::ofstream((dir / name).string()) << text;
    return (dir / name).string();
  };
  // Opens the SQLite file directly and converts the first column of the first row to a number.
  // rows.at(0) throws when the query returns no row.
  const auto count = [&](const std::string& sql) {
    return toNumber(
        drivers::connect("Provider=SQLite;Data Source=" + file)->execute(sql)->rows.at(0).at(0));
  };
  // The declaration is read whole into one string. A missing file yields an empty string, which
  // the assertion below catches before any call is made.
  std::ifstream example(std::string(NFPA_EXAMPLES) + "/declaration.json");
  const std::string declaration((std::istreambuf_iterator<char>(example)),
                                std::istreambuf_iterator<char>());
  ASSERT_FALSE(declaration.empty());

  // The first call stops at a question about NF-8002 with status 1. Its output is then sent back
  // unchanged as the next call's input, which answers the question and stores with status 0.
  const ToolRun first = callOn("gGrava_NF_PA", declaration);
  EXPECT_EQ(first.status, 1) << first.err;
  EXPECT_NE(first.out.find("Nota Fiscal NF-8002 est"), std::string::npos) << first.out;
  const ToolRun stored = callOn("gGrava_NF_PA", first.out);
  ASSERT_EQ(stored.status, 0) << stored.err << stored.out;
  const std::string storedFile = keep("stored.json", stored.out);
  // Three invoice numbers match 'NF-800_' after storing; LIKE's "_" stands for exactly one
  // character.
  EXPECT_EQ(count("SELECT COUNT(*) FROM NOTA_FISCAL WHERE NUM_NOTA_FISCAL LIKE 'NF-800_'"), 3);

  // The recipient ids are given literally, while the request and shipper ids come from
  // stored.json. Each --take maps a parameter of one call's output onto a differently named input
  // of the next; for example, the stored IOvntSolicit_Embarque_Container_ID becomes
  // INvntSolicit_Embarque_Container_ID here.
  const ToolRun read = callOn(
      "gConsulta_NF_PA", R"({"IOvntDestinatario_id": 2, "IOvntEND_DESTINATARIO_ID": 2})",
      {"--take",
       "INvntSolicit_Embarque_Container_ID=" + storedFile + ":IOvntSolicit_Embarque_Container_ID",
       "--take", "IOvntEmbarcador_id=" + storedFile + ":INvntEmbarcador_ID", "--take",
       "IOvntEND_EMBARCADOR_ID=" + storedFile + ":INvntEND_EMBARCADOR_ID"});
  ASSERT_EQ(read.status, 0) << read.err;
  const std::string readFile = keep("read.json", read.out);

  // Snapshots the row count of six tables. Resending the invoice matrix exactly as it was read
  // back must leave every count unchanged.
  const auto tables = [&] {
    std::vector<double> n;
    for (const char* t : {"SOLICIT_EMBARQUE_CONTAINER", "DOCTO_TRANSPORTE", "NOTA_FISCAL",
                          "ITEM_NOTA_FISCAL", "DOCTO_TRANSP_SOLICIT_CONTAINER", "PESSOA"})
      n.push_back(count(std::string("SELECT COUNT(*) FROM ") + t));
    return n;
  };
  const std::vector<double> before = tables();
  // Resends the stored call's parameters with mtzNotas_Fiscais replaced by the OUTmtzNota_Fiscal
  // matrix from read.json.
  const ToolRun update = callOn("gGrava_NF_PA", stored.out,
                                {"--take", "mtzNotas_Fiscais=" + readFile + ":OUTmtzNota_Fiscal"});
  ASSERT_EQ(update.status, 0) << update.err << update.out;
  EXPECT_EQ(tables(), before);

  // The matrix is indexed m[column][row]. Columns 1 to 9 of the second row are blanked, and column
  // 5 of the first row is set to "1500". Afterwards one invoice fewer matches 'NF-800_' (3 to 2),
  // and the transport document of NF-8001 weighs 1500.
  ordered_json changed = ordered_json::parse(update.out);
  ordered_json& m = changed["params"]["mtzNotas_Fiscais"];
  for (int c = 1; c <= 9; ++c) m[c][1] = "";
  m[5][0] = "1500";
  const ToolRun last = callOn("gGrava_NF_PA", changed.dump());
  ASSERT_EQ(last.status, 0) << last.err << last.out;
  EXPECT_EQ(count("SELECT COUNT(*) FROM NOTA_FISCAL WHERE NUM_NOTA_FISCAL LIKE 'NF-800_'"), 2);
  EXPECT_EQ(count("SELECT d.PESO_TOTAL FROM DOCTO_TRANSPORTE d JOIN NOTA_FISCAL nf ON "
                  "nf.DOCTO_TRANSPORTE_ID = d.DOCTO_TRANSPORTE_ID WHERE nf.NUM_NOTA_FISCAL = "
                  "'NF-8001'"),
            1500);
}

// The EDI road as a user types it (docs/walkthrough.md): list, take over both into a new request,
// read one back, delete it, delete the rest. PARAMETER[N] takes a column of the listing.
TEST_F(CliTest, EdiRoadThroughTheTool) {
  // Same setup as the registration road. Here callOn turns each take string into a "--take" pair
  // itself and passes no decimal separator.
  const fs::path dir = *dir_ / "edi";
  fs::create_directories(dir);
  const std::string file = (dir / "terminal.db").string();
  ASSERT_EQ(nfpaTool({"init", "--db", file, "--demo"}).status, 0);
  const auto callOn = [&](const std::string& method, const std::string& input,
                          std::vector<std::string> takes = {}) {
    std::vector<std::string> args = {"call", method, "--db", file, "--user", "7"};
    for (const std::string& t : takes) {
      args.push_back("--take");
      args.push_back(t);
    }
    return nfpaTool(args, input);
  };
  const auto keep = [&](const std::string& name, const std::string& text) {
    std::ofstream((dir / name).string()) << text;
    return (dir / name).string();
  };
  // Lists the EDI invoices for shipper 1 and one container. The output supplies OUTvntCONTAINER_ID
  // and the OUTmtzNota_EDI matrix for the take-over.
  const ToolRun listed = callOn("gConsulta_NF_PA_EDI",
                                R"({"INvntEmbarcador_ID": 1, "INvntIE_Emb": "110042490114",
                                    "INvntOrdem_Servico_ID": 1, "INvntBooking_ID": 1,
                                    "INvntVIAGEM_NAVIO_ID": 1, "INvntNum_Container": "TCLU9876543",
                                    "INvntTab_Tipo_Container_ID": 1, "INvntTara": "2200",
                                    "INvntLacre1": "CM7000001"})");
  ASSERT_EQ(listed.status, 0) << listed.err << listed.out;
  const std::string l = keep("listed.json", listed.out);
  std::vector<std::string> takes = {"INvntContainer_ID=" + l + ":OUTvntCONTAINER_ID"};
  // Each (array, column) pair from ediTakeOverColumns becomes
  // "ARRAY=listed.json:OUTmtzNota_EDI[N]". This passes one column of the listing as a whole input
  // array.
  for (const auto& [array, column] : sample::ediTakeOverColumns())
    takes.push_back(array + "=" + l + ":OUTmtzNota_EDI[" + std::to_string(column) + "]");
  // The empty request id and two "S" flags take both listed invoices over. The flag array has one
  // entry per listed row.
  const ToolRun taken = callOn("gGrava_NF_PA_EDI",
                               R"({"INvntSolicit_Embarque_Container_ID": "", "INvntBooking_ID": 1,
                                   "INvntFlag_Redespachar": "N", "INvntEmbarcador_ID": 1,
                                   "INvntIE_Emb": "110042490114", "INvntEND_EMBARCADOR_ID": 1,
                                   "INvntOrdem_Servico_ID": 1, "INvntVIAGEM_NAVIO_ID": 1,
                                   "INvntTab_Tipo_Container_ID": 1, "INvntTara": "2200",
                                   "INvntLacre1": "CM7000001", "INarrFlag_Selecionado": ["S", "S"]})",
                               takes);
  ASSERT_EQ(taken.status, 0) << taken.err << taken.out;
  const std::string t = keep("taken.json", taken.out);
  // The request id that the take-over produced is carried into every later call.
  const std::string request =
      "INvntSolicit_Embarque_Container_ID=" + t + ":INvntSolicit_Embarque_Container_ID";
  const ToolRun read =
      callOn("gConsulta_NF_PA",
             R"({"IOvntEmbarcador_id": 1, "IOvntEND_EMBARCADOR_ID": 1, "IOvntDestinatario_id": 2,
                 "IOvntEND_DESTINATARIO_ID": 2})",
             {request});
  ASSERT_EQ(read.status, 0) << read.err;
  const std::string r = keep("read.json", read.out);
  // Deletes the single invoice in the matrix read back, then deletes whatever remains on the
  // request.
  const ToolRun one =
      callOn("gExclui_NF_PA", "{}", {request, "INmtzNotas_Fiscais=" + r + ":OUTmtzNota_Fiscal"});
  ASSERT_EQ(one.status, 0) << one.err << one.out;
  const ToolRun all = callOn("gExclui_NF_Todas_PA", "{}", {request});
  ASSERT_EQ(all.status, 0) << all.err << all.out;
  // After both deletes, exactly two NOTA_FISCAL_EDI rows must have no NOTA_FISCAL_ID. The value is
  // compared as a Variant, so its type must match Variant(2), not only its number.
  EXPECT_EQ(drivers::connect("Provider=SQLite;Data Source=" + file)
                ->execute("SELECT COUNT(*) FROM NOTA_FISCAL_EDI WHERE NOTA_FISCAL_ID IS NULL")
                ->rows.at(0)
                .at(0),
            Variant(2));
}

}  // namespace
}  // namespace nfpa
