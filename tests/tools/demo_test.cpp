// nfpa demo: every step, and the matrices shown with their columns' names.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "component/nfpa.h"
#include "tools/cli_fixture.h"

namespace nfpa {
namespace {

using test::CliTest;
using test::nfpaTool;
using test::ToolRun;

TEST_F(CliTest, DemoRunsEveryStep) {
  const ToolRun run = nfpaTool({"demo"});
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* part :
       {"gConsulta_Endereco_Pessoa_Emb(INvntBooking_ID = 1)", "INDUSTRIA PAULISTA DE MOTORES LTDA",
        "gConsulta_Lista_Emb_Dest_PA(INvntSolicit_Embarque_Container_ID = 1)",
        "gConsulta_NF_PA(INvntSolicit_Embarque_Container_ID = 0)",
        "gGrava_Item_NF_PA(INvntBooking_ID = 1, INvntNota_Fiscal_ID = 3", "JUNTA DO CABECOTE",
        "result 10, outvntMsg_Ret = \"Problemas para identificar",
        // The registration road: the question, then stored, read back, updated, changed.
        "gGrava_NF_PA(IOvntSolicit_Embarque_Container_ID = \"\"",
        "result 10, outvntMsg_Ret = \"O Valor informado nos campos Val. Mercadoria e Val. "
        "Averbado da Nota Fiscal NF-8002 est",
        "gGrava_NF_PA(the parameters as step 9 left them)\n  result 0",
        "gGrava_NF_PA(the parameters as step 10 left them, mtzNotas_Fiscais = "
        "OUTmtzNota_Fiscal of step 11)\n  result 0",
        "rows: SOLICIT_EMBARQUE_CONTAINER 3 DOCTO_TRANSPORTE 8 NOTA_FISCAL 8 ITEM_NOTA_FISCAL 15 "
        "DOCTO_TRANSP_SOLICIT_CONTAINER 7\n",
        "rows: SOLICIT_EMBARQUE_CONTAINER 3 DOCTO_TRANSPORTE 7 NOTA_FISCAL 7 ITEM_NOTA_FISCAL 13 "
        "DOCTO_TRANSP_SOLICIT_CONTAINER 6\n",
        "weight total 1500,"})
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
  // All ten methods, the EDI road among them.
  for (const MethodDescription& m : methodTable())
    EXPECT_NE(run.out.find("\n" + std::string(m.name) + "("), std::string::npos) << m.name;
  for (const char* part :
       {"gGrava_NF_PA_EDI(INvntContainer_ID = OUTvntCONTAINER_ID of step 14, "
        "INvntSolicit_Embarque_Container_ID = \"\"",
        "rows: SOLICIT_EMBARQUE_CONTAINER 4 DOCTO_TRANSPORTE 9 NOTA_FISCAL 9",
        "document 10 of request 4: weight total 45.2, value total 1890.4, insured total 1890.4",
        "rows: SOLICIT_EMBARQUE_CONTAINER 4 DOCTO_TRANSPORTE 7 NOTA_FISCAL 7"})
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
  // The update added no row: the tables after it read as after the first save.
  const std::string stored =
      "rows: SOLICIT_EMBARQUE_CONTAINER 3 DOCTO_TRANSPORTE 8 NOTA_FISCAL 8 ITEM_NOTA_FISCAL 15";
  EXPECT_NE(run.out.find(stored, run.out.find(stored) + 1), std::string::npos);
  // A second run starts again from a fresh database.
  EXPECT_EQ(nfpaTool({"demo"}).out, run.out);
}

TEST_F(CliTest, DemoLabelsMatrixColumnsAndExplainsTheEmptyRows) {
  const ToolRun run = nfpaTool({"demo"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("OUTmtzNota_Fiscal = array 0..14 x 0..9, invoice matrix\n"),
            std::string::npos);
  // Every column of the demo's invoices, items and vehicles labelled with its name.
  for (const matrix::Layout* layout :
       {&matrix::kInvoiceLayout, &matrix::kItemLayout, &matrix::kVehicleLayout}) {
    for (const matrix::Column& c : layout->columns) {
      const std::regex labelled("\n +" + std::to_string(c.index) + " " + std::string(c.name) +
                                " *= ");
      EXPECT_TRUE(std::regex_search(run.out, labelled)) << layout->name << ": " << c.name;
    }
  }
  EXPECT_NE(run.out.find("12 items                 = array 0..5 x 0..1, item matrix\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("13 vehicles              = array 0..3 x 0..1, vehicle item matrix\n"),
            std::string::npos);
  // The demo request has two invoices; system parameter 3076 asks for ten rows.
  EXPECT_NE(run.out.find("    rows 2 to 9: empty. A reading gives at least as many rows as "
                         "system parameter 3076 says (10 in this database); the rows past the "
                         "invoices stay empty.\n"),
            std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace nfpa
