// The demo's walk through all ten methods, on a server database (the suite's name starts with
// "Server": it needs the test server, support/server.h).
#include <gtest/gtest.h>

#include <sstream>

#include "cli.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

TEST(ServerDemo, WalksThroughAllTenMethods) {
  test::Database db(test::Database::Empty);
  ASSERT_TRUE(db.onServer());
  std::istringstream in;
  std::ostringstream out, err;
  const int status = cli::run({"demo", "--connection", db.connectionString()}, in, out, err);
  ASSERT_EQ(status, 0) << err.str() << out.str();
  const std::string shown = out.str();
  EXPECT_NE(shown.find("NFPA demo on a fresh server database"), std::string::npos);
  EXPECT_NE(shown.find("PWD=***"), std::string::npos);
  for (const char* method :
       {"gConsulta_Endereco_Pessoa_Emb(", "gConsulta_Lista_Emb_Dest_PA(", "gConsulta_NF_PA(",
        "gGrava_Item_NF_PA(", "gGrava_Item_NF_Veic_PA(", "gGrava_NF_PA(", "gConsulta_NF_PA_EDI(",
        "gGrava_NF_PA_EDI(", "gExclui_NF_PA(", "gExclui_NF_Todas_PA("})
    EXPECT_NE(shown.find(method), std::string::npos) << method;
  // The same answers as on the embedded engine: the registration's question, then stored.
  EXPECT_NE(shown.find("Averbado da Nota Fiscal NF-8002 est"), std::string::npos);
  EXPECT_NE(shown.find("gGrava_NF_PA(the parameters as step 9 left them)\n  result 0"),
            std::string::npos);
}

}  // namespace
}  // namespace nfpa
