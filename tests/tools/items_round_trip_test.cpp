// The item matrix through the tool, as a shell user would: save it with `nfpa call`, read it
// back with gConsulta_NF_PA, send the returned matrix again and see nothing change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ado/ado.h"
#include "cli.h"

namespace nfpa {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

struct ToolAnswer {
  int status;
  ordered_json out;
  std::string err;
};

ToolAnswer tool(const std::vector<std::string>& args, const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = cli::run(args, in, out, err);
  ordered_json parsed;
  // Calls print JSON; init prints a line of text, which stays unparsed.
  if (out.str().starts_with("{")) parsed = ordered_json::parse(out.str());
  return {status, parsed, err.str()};
}

long itemRows(const std::string& db) {
  Connection c("Provider=SQLite;Data Source=" + db);
  c.Open();
  return toInt32(c.execute("SELECT COUNT(*) FROM ITEM_NOTA_FISCAL")->rows.at(0).at(0));
}

TEST(ItemsThroughTheTool, SaveReadBackSendAgain) {
  const fs::path dir = fs::temp_directory_path() / ("nfpa_items_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string db = (dir / "t.db").string();
  ASSERT_EQ(tool({"init", "--db", db, "--demo"}, "").status, 0);
  const std::vector<std::string> call = {"--db", db, "--dialect", "SQLSERVER", "--user", "7"};
  auto args = [&](const char* method) {
    std::vector<std::string> a = {"call", method};
    a.insert(a.end(), call.begin(), call.end());
    return a;
  };
  const long before = itemRows(db);

  // Invoice 3 (request 1, recipient 3) has no items: give it two. Columns are the outer list.
  const ToolAnswer save = tool(args("gGrava_Item_NF_PA"),
                               R"({"INvntBooking_ID": 1, "INvntNota_Fiscal_ID": 3, "mtzItem_NF": [
                              [null, null], ["VALVULA", "FILTRO D'OLEO"], ["8409", "8421"],
                              ["UN", "CX"], [10, 2], [3, 5]]})");
  ASSERT_EQ(save.status, 0) << save.err << save.out.dump();
  EXPECT_EQ(itemRows(db), before + 2);

  const ToolAnswer readBack =
      tool(args("gConsulta_NF_PA"),
           R"({"INvntSolicit_Embarque_Container_ID": 1, "IOvntDestinatario_id": 3,
                            "IOvntEND_DESTINATARIO_ID": 3})");
  ASSERT_EQ(readBack.status, 0) << readBack.err;
  const ordered_json invoices = readBack.out["params"]["OUTmtzNota_Fiscal"];
  // Column 12 of row 0: the nested item matrix, tagged as an element.
  const ordered_json items = invoices[12][0];
  ASSERT_TRUE(items.is_object()) << items.dump();
  const ordered_json& columns = items["$array"];
  EXPECT_EQ(columns[1], (ordered_json{"VALVULA", "FILTRO DOLEO"}));
  EXPECT_EQ(columns[0][0], save.out["params"]["mtzItem_NF"][0][0]);

  ordered_json again = {{"INvntBooking_ID", 1}, {"INvntNota_Fiscal_ID", 3}, {"mtzItem_NF", items}};
  const ToolAnswer resend = tool(args("gGrava_Item_NF_PA"), again.dump());
  ASSERT_EQ(resend.status, 0) << resend.err;
  EXPECT_EQ(itemRows(db), before + 2);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace nfpa
