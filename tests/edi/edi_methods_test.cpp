// The EDI methods: the query with its container check, the registration of a selection, and
// the road from the listing to the deletion of what was taken over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "checkdigit/check_digit.h"
#include "platform/automation.h"
#include "support/fixture.h"
#include "support/method_call.h"

namespace nfpa {
namespace {

using test::Database;
using test::MethodCall;

using test::countOf;

// The query for shipper 1 with the container data of a new request on booking 1.
void queryInputs(MethodCall& q) {
  q["INvntEmbarcador_ID"] = Variant("1");
  q["INvntIE_Emb"] = Variant("110042490114");
  q["IOvntSolicit_Embarque_Container_ID"] = Variant("");
  q["INvntAgendamento_Frac_ID"] = Variant("");
  q["INvntOrdem_Servico_ID"] = Variant("1");
  q["INvntBooking_ID"] = Variant("1");
  q["INvntVIAGEM_NAVIO_ID"] = Variant("1");
  q["INvntNum_Container"] = Variant("TCLU9876543");
  q["INvntTab_Tipo_Container_ID"] = Variant("1");
  q["INvntTara"] = Variant("2200");
  q["INvntLacre1"] = Variant("CM7000001");
  q["INvntLacre2"] = Variant("");
  q["INvntLacre3"] = Variant("");
}

class EdiQuery : public testing::Test {
 protected:
  void SetUp() override { checkdigit::registerClass(); }
  void TearDown() override { checkdigit::registerClass(); }
};

TEST_F(EdiQuery, TheContainerIsCheckedAndStoredThenTheShippersInvoicesListed) {
  struct Case {
    const char* name;
    std::function<void(MethodCall&, Database&)> change;
    std::string message;   // empty: success
    bool containerStored;  // on the way: a query that then refuses takes it back
    bool anyCommand = true;
  } cases[] = {
      {"Listing", [](MethodCall&, Database&) {}, "", true},
      {"NothingOfTheContainer",
       [](MethodCall& q, Database&) {
         for (const char* p :
              {"INvntOrdem_Servico_ID", "INvntBooking_ID", "INvntVIAGEM_NAVIO_ID",
               "INvntNum_Container", "INvntTab_Tipo_Container_ID", "INvntTara", "INvntLacre1"})
           q[p] = Variant("");
         q["INvntLacre2"] = Variant::null();
       },
       "Preencha OS, Booking, Container, Tipo, Tara e Lacres", false, false},
      {"NoShipperAfterTheContainer",
       [](MethodCall& q, Database&) { q["INvntEmbarcador_ID"] = Variant(" 0 "); },
       "É necessário selecionar um embarcador para consultas as Notas Fiscais de EDI.", true},
      {"ServiceOrderUnderModal2",
       [](MethodCall& q, Database&) { q["INvntOrdem_Servico_ID"] = Variant(""); },
       "Preencha Ordem de Serviço", false},
      {"NoServiceOrderUnderModal1",
       [](MethodCall& q, Database&) {
         q["INvntOrdem_Servico_ID"] = Variant("");
         q["INvntBooking_ID"] = Variant("12");
       },
       "", true},
      {"OwnContainerAnyLengthNoCheckDigit",
       [](MethodCall& q, Database&) {
         q["INvntBooking_ID"] = Variant("13");
         q["INvntOrdem_Servico_ID"] = Variant("");
         q["INvntNum_Container"] = Variant("PROPRIO-10");
         unregisterClass(checkdigit::kClassId, checkdigit::kProgId);
       },
       "", true},
      {"TwelveCharacters",
       [](MethodCall& q, Database&) { q["INvntNum_Container"] = Variant("TCLU98765430"); },
       "O Número do Container deve possuir 11 caracteres.", false},
      {"WrongCheckDigit",
       [](MethodCall& q, Database&) { q["INvntNum_Container"] = Variant("TCLU9876540"); },
       "O dígito verificador do container TCLU9876540 não confere.", false},
      {"TareZero", [](MethodCall& q, Database&) { q["INvntTara"] = Variant("0"); }, "", true},
      {"TareNegative", [](MethodCall& q, Database&) { q["INvntTara"] = Variant("-1"); },
       "Tara deve ser igual ou maior que 0", true},
      {"OnlySealThree",
       [](MethodCall& q, Database&) {
         q["INvntLacre1"] = Variant("");
         q["INvntLacre3"] = Variant("MS1");
       },
       "", true},
      {"NoSeal", [](MethodCall& q, Database&) { q["INvntLacre1"] = Variant(""); },
       "Preecha pelo menos um dos campos do lacre", true},
      {"ContainerOnAnotherRequest",
       [](MethodCall& q, Database&) { q["INvntNum_Container"] = Variant("CSQU3054383"); },
       "O container CSQU3054383 já está em outra solicitação de embarque desta viagem.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    checkdigit::registerClass();
    Database db;
    MethodCall q("gConsulta_NF_PA_EDI", db);
    queryInputs(q);
    q["OUTmtzNota_EDI"] = Variant("antes");
    c.change(q, db);
    const std::string before = db.contents();
    db.clearTrace();
    EXPECT_EQ(q.run(), Variant(static_cast<std::int16_t>(c.message.empty() ? 0 : 10)));
    EXPECT_EQ(q["outvntMsg_Ret"], c.message.empty() ? Variant() : Variant(c.message));
    EXPECT_EQ(!q["OUTvntCONTAINER_ID"].isEmpty(), c.containerStored && c.message.empty());
    if (!c.anyCommand) {
      EXPECT_TRUE(db.trace().empty());
    }
    if (!c.message.empty()) {
      EXPECT_EQ(db.contents(), before);
      EXPECT_EQ(q["OUTmtzNota_EDI"], Variant("antes"));
    }
    if (c.message.empty() && std::string(c.name) == "Listing") {
      ASSERT_TRUE(q["OUTmtzNota_EDI"].isArray());
      EXPECT_EQ(q["OUTmtzNota_EDI"].array().ubound(2), 1);  // the two pending EDI invoices
    }
  }
}

// A container saved without an id answered: the query stops, and nothing stays.
TEST_F(EdiQuery, AContainerSavedWithoutAnIdIsRefused) {
  Database db;
  db.replaceBody("SP_512_GRA_CONTAINER4",
                 "SELECT 0 AS retorno, NULL AS Msg_Ret, NULL AS CONTAINER_ID;");
  MethodCall q("gConsulta_NF_PA_EDI", db);
  queryInputs(q);
  const std::string before = db.contents();
  EXPECT_EQ(q.run(), Variant(std::int16_t{10}));
  EXPECT_EQ(q["outvntMsg_Ret"], Variant("Problemas ao Gravar/Buscar o Container no EDI. Contacte "
                                        "o Administrador do Sistema."));
  EXPECT_EQ(db.contents(), before);
}

TEST_F(EdiQuery, AShipperWithoutEdiInvoicesLeavesTheListingAlone) {
  Database db;
  MethodCall q("gConsulta_NF_PA_EDI", db);
  queryInputs(q);
  q["INvntEmbarcador_ID"] = Variant("2");
  q["INvntIE_Emb"] = Variant("053912345");
  q["OUTmtzNota_EDI"] = Variant("antes");
  EXPECT_EQ(q.run(), Variant(std::int16_t{0})) << toText(q["outvntMsg_Ret"]);
  EXPECT_EQ(q["OUTmtzNota_EDI"], Variant("antes"));
}

// The registration's arguments for the listing of the query: every row selected.
void selectAll(MethodCall& g, const MethodCall& unused, const Variant& listing,
               const Variant& containerId) {
  (void)unused;
  const SafeArray& l = listing.array();
  const std::int32_t rows = l.ubound(2) + 1;
  const auto column = [&](std::int32_t c) {
    SafeArray a({{0, rows - 1}});
    for (std::int32_t r = 0; r < rows; ++r) a(r) = l(c, r);
    return Variant(std::move(a));
  };
  SafeArray flags({{0, rows - 1}});
  for (std::int32_t r = 0; r < rows; ++r) flags(r) = Variant("S");
  g["INarrFlag_Selecionado"] = Variant(std::move(flags));
  g["INarrNOTA_FISCAL_ID"] = column(0);
  g["INarrNota_Fiscal"] = column(1);
  g["INarrDestinatario_ID"] = column(4);
  g["INarrEND_DESTINATARIO_ID"] = column(5);
  g["INarrIE_Destinatario"] = column(6);
  g["INarrVal_Declarado"] = column(9);
  g["INarrPeso_Bruto"] = column(10);
  g["INarrNum_Volumes"] = column(11);
  g["INarrVolume"] = column(12);
  g["INvntSolicit_Embarque_Container_ID"] = Variant("");
  g["INvntAgendamento_Frac_ID"] = Variant("");
  g["INvntBooking_ID"] = Variant("1");
  g["INvntFlag_Redespachar"] = Variant("N");
  g["INvntEmbarcador_ID"] = Variant("1");
  g["INvntIE_Emb"] = Variant("110 042 490 114");
  g["INvntEND_EMBARCADOR_ID"] = Variant("1");
  g["INvntOrdem_Servico_ID"] = Variant("1");
  g["INvntVIAGEM_NAVIO_ID"] = Variant("1");
  g["INvntContainer_ID"] = containerId;
  g["INvntTab_Tipo_Container_ID"] = Variant("1");
  g["INvntTara"] = Variant("2200");
  g["INvntLacre1"] = Variant("CM7000001");
}

// The road: list, take both over into a new request, read them back, delete one, then the rest.
TEST(EdiRoad, ListTakeOverReadBackDeleteOneThenAll) {
  checkdigit::registerClass();
  test::DecimalSeparator comma(',');
  Database db;
  MethodCall q("gConsulta_NF_PA_EDI", db);
  queryInputs(q);
  ASSERT_EQ(q.run(), Variant(std::int16_t{0})) << toText(q["outvntMsg_Ret"]);
  ASSERT_EQ(countOf(db, "NOTA_FISCAL_EDI WHERE NOTA_FISCAL_ID IS NULL"), 2);

  MethodCall g("gGrava_NF_PA_EDI", db);
  selectAll(g, q, q["OUTmtzNota_EDI"], q["OUTvntCONTAINER_ID"]);
  ASSERT_EQ(g.run(), Variant(std::int16_t{0})) << toText(g["outvntMsg_Ret"]);
  const Variant request = g["INvntSolicit_Embarque_Container_ID"];
  ASSERT_GT(toNumber(request), 2);
  EXPECT_EQ(g["INvntIE_Emb"], Variant("110042490114"));  // written back without blanks
  EXPECT_EQ(countOf(db, "NOTA_FISCAL_EDI WHERE NOTA_FISCAL_ID IS NULL"), 0);
  EXPECT_EQ(countOf(db,
                    "NOTA_FISCAL nf JOIN DOCTO_TRANSP_SOLICIT_CONTAINER l ON "
                    "l.DOCTO_TRANSPORTE_ID = nf.DOCTO_TRANSPORTE_ID WHERE "
                    "l.SOLICIT_EMBARQUE_CONTAINER_ID = " +
                        toText(request)),
            2);

  // Listed again: nothing pending.
  MethodCall again("gConsulta_NF_PA_EDI", db);
  queryInputs(again);
  again["INvntNum_Container"] = Variant("TCLU9876543");
  again["IOvntSolicit_Embarque_Container_ID"] = request;
  again["OUTmtzNota_EDI"] = Variant("nada");
  ASSERT_EQ(again.run(), Variant(std::int16_t{0})) << toText(again["outvntMsg_Ret"]);
  EXPECT_EQ(again["OUTmtzNota_EDI"], Variant("nada"));

  // Read back for recipient 2: its invoice is there.
  MethodCall read("gConsulta_NF_PA", db);
  read["INvntSolicit_Embarque_Container_ID"] = request;
  read["IOvntEmbarcador_id"] = Variant(1);
  read["IOvntEND_EMBARCADOR_ID"] = Variant(1);
  read["IOvntDestinatario_id"] = Variant(2);
  read["IOvntEND_DESTINATARIO_ID"] = Variant(2);
  ASSERT_EQ(read.run(), Variant(std::int16_t{0})) << toText(read["outvntMsg_Ret"]);
  const SafeArray& m = read["OUTmtzNota_Fiscal"].array();
  EXPECT_EQ(toText(m(1, 0)), "000140");

  MethodCall one("gExclui_NF_PA", db);
  one["INvntSolicit_Embarque_Container_ID"] = request;
  one["INmtzNotas_Fiscais"] = read["OUTmtzNota_Fiscal"];
  ASSERT_EQ(one.run(), Variant(std::int16_t{0})) << toText(one["outvntMsg_Ret"]);
  EXPECT_EQ(countOf(db, "NOTA_FISCAL WHERE NUM_NOTA_FISCAL = '000140'"), 0);
  EXPECT_EQ(countOf(db, "NOTA_FISCAL WHERE NUM_NOTA_FISCAL = '000141'"), 1);

  MethodCall all("gExclui_NF_Todas_PA", db);
  all["INvntSolicit_Embarque_Container_ID"] = request;
  ASSERT_EQ(all.run(), Variant(std::int16_t{0})) << toText(all["outvntMsg_Ret"]);
  EXPECT_EQ(countOf(db, "NOTA_FISCAL WHERE NUM_NOTA_FISCAL = '000141'"), 0);
  // Both EDI invoices are pending again.
  EXPECT_EQ(countOf(db, "NOTA_FISCAL_EDI WHERE NOTA_FISCAL_ID IS NULL"), 2);
}

// A registration of a listing on a fresh database, its calls traced, for the rules below.
struct EdiRegistration {
  EdiRegistration() : g("gGrava_NF_PA_EDI", db) {
    checkdigit::registerClass();
    MethodCall q("gConsulta_NF_PA_EDI", db);
    queryInputs(q);
    EXPECT_EQ(q.run(), Variant(std::int16_t{0})) << toText(q["outvntMsg_Ret"]);
    selectAll(g, q, q["OUTmtzNota_EDI"], q["OUTvntCONTAINER_ID"]);
    db.clearTrace();
  }
  // The procedures the call ran, in order, without the log writer's rows.
  std::vector<std::string> procedures() {
    std::vector<std::string> names;
    for (const std::string& c : db.trace()) {
      if (c.starts_with("INSERT INTO LOG_MSG") || c.starts_with("SELECT")) continue;
      names.push_back(c.substr(c.find(' ') + 1, c.find(' ', c.find(' ') + 1) - c.find(' ') - 1));
    }
    return names;
  }
  bool ran(const std::string& procedure) {
    const auto n = procedures();
    return std::find(n.begin(), n.end(), procedure) != n.end();
  }
  Database db;
  MethodCall g;
};

TEST(EdiRegistrationRules, NothingSelected) {
  EdiRegistration r;
  SafeArray flags({{0, 1}});
  flags(0) = Variant("s");
  flags(1) = Variant(" S");
  r.g["INarrFlag_Selecionado"] = Variant(std::move(flags));
  EXPECT_EQ(r.g.run(), Variant(std::int16_t{10}));
  EXPECT_EQ(r.g["outvntMsg_Ret"], Variant("Selecione uma nota fiscal para efetuar a gravação."));
  EXPECT_TRUE(r.db.trace().empty());
}

// A new request answered without its id: no request to take the invoices over into.
TEST(EdiRegistrationRules, ANewRequestWithoutAnIdIsRefusedWithNothingLeft) {
  EdiRegistration r;
  r.db.replaceBody("SP_512_INC_SEC_NF_PA",
                   "SELECT 0 AS retorno, NULL AS Msg_Ret, NULL AS SOLICIT_EMBARQUE_CONTAINER_ID;");
  const std::string before = r.db.contents();
  r.db.clearTrace();
  EXPECT_EQ(r.g.run(), Variant(std::int16_t{10}));
  EXPECT_EQ(r.g["outvntMsg_Ret"],
            Variant("Informe o Solicitação de Embarque ou Agendamento Fracionado para efetuar a "
                    "gravação da NF EDI."));
  EXPECT_EQ(r.db.contents(), before);
}

// The takeover ends with the request's invoice status, which the invoices now linked make 'C'.
TEST(EdiRegistrationRules, TheTakeoverEndsWithTheRequestsStatus) {
  EdiRegistration r;
  ASSERT_EQ(r.g.run(), Variant(std::int16_t{0})) << toText(r.g["outvntMsg_Ret"]);
  const std::string request = toText(r.g["INvntSolicit_Embarque_Container_ID"]);
  ASSERT_FALSE(r.db.trace().empty());
  EXPECT_EQ(r.db.trace().back(), "EXEC SP_512_ATU_STATUS_NF_PA " + request + ", null ");
  EXPECT_EQ(countOf(r.db,
                    "SOLICIT_EMBARQUE_CONTAINER WHERE STATUS_NF = 'C' AND "
                    "SOLICIT_EMBARQUE_CONTAINER_ID = " +
                        request),
            1);
}

TEST(EdiRegistrationRules, ArraysShorterThanTheFlagsEndInTheTrap) {
  EdiRegistration r;
  r.g["INarrPeso_Bruto"] = Variant(SafeArray({{0, 0}}));  // read for each row taken over
  EXPECT_EQ(r.g.run(), Variant(std::int16_t{10}));
  EXPECT_EQ(r.g["outvntMsg_Ret"],
            Variant("Problema na Consulta das Notas Fiscais EDI. Contacte o Administrador do "
                    "Sistema."));
}

// The EDI values start empty for every row: a row whose invoice the lookup does not find takes
// no series or insured value from the row before; its insured value is its declared value.
TEST(EdiRegistrationRules, EdiValuesDoNotCarryOverBetweenRows) {
  test::DecimalSeparator comma(',');
  EdiRegistration r;
  r.db.replaceBody("SP_512_CON_NOTA_FISCAL_PA_EDI",
                   "SELECT 3 AS TAB_TIPO_PRODUTO_ID, 'Pecas' AS desc_tipo_produto, 'S1' AS serie, "
                   "'U1' AS sub_serie, 777 AS val_averb_seguro WHERE :nota_fiscal_edi_id = 1;");
  r.db.clearTrace();
  ASSERT_EQ(r.g.run(), Variant(std::int16_t{0})) << toText(r.g["outvntMsg_Ret"]);
  std::vector<std::string> alterations;
  for (const std::string& c : r.db.trace())
    if (c.starts_with("EXECUTE SP_512_ALT_NOTA_FISCAL_PA_EDI")) alterations.push_back(c);
  ASSERT_EQ(alterations.size(), 2u);
  EXPECT_NE(alterations[0].find("'S1', 'U1', 3, 777.00, 61000,"), std::string::npos)
      << alterations[0];
  // The first's insured value comes as "#0.00"; the second has no series, sub-series or product
  // type, and its declared value (1890,4) as insured value.
  EXPECT_NE(alterations[1].find("null, null, null, 1890.4, 1890.4,"), std::string::npos)
      << alterations[1];
}

// Each EDI invoice taken over gets a document of its own, whose totals are then those of the
// invoice: its weight, cubic volume and packages as typed, its declared value as the value of
// the goods, and the insured value the EDI invoice gives. Every value differs from the others,
// within an invoice and between the two, so that a value stored in or summed into the wrong
// total, a total not recomputed or recomputed for another document, shows.
TEST(EdiRegistrationRules, EachNewDocumentTakesItsInvoicesTotals) {
  test::DecimalSeparator comma(',');
  EdiRegistration r;
  r.db.exec("UPDATE NOTA_FISCAL_EDI SET VAL_AVERB_SEGURO = 1700.35 WHERE NOTA_FISCAL_EDI_ID = 2");
  const auto typed = [](const char* first, const char* second) {
    SafeArray a({{0, 1}});
    a(0) = Variant(first);
    a(1) = Variant(second);
    return Variant(std::move(a));
  };
  ASSERT_EQ(toNumber(r.g["INarrNOTA_FISCAL_ID"].array()(0)), 1);  // the listing's order
  ASSERT_EQ(toNumber(r.g["INarrNOTA_FISCAL_ID"].array()(1)), 2);
  r.g["INarrPeso_Bruto"] = typed("1200,25", "45,2");
  r.g["INarrVolume"] = typed("4,1", "0,3");
  r.g["INarrNum_Volumes"] = typed("5", "3");
  r.g["INarrVal_Declarado"] = typed("62500,5", "1890,4");
  r.db.clearTrace();
  ASSERT_EQ(r.g.run(), Variant(std::int16_t{0})) << toText(r.g["outvntMsg_Ret"]);

  const drivers::ResultSet documents = r.db.query(
      "SELECT e.NOTA_FISCAL_EDI_ID, dt.DOCTO_TRANSPORTE_ID, dt.PESO_TOTAL, dt.VOLUME_TOTAL, "
      "dt.NUM_VOLUMES_TOTAL, dt.VAL_MERCADORIA_TOTAL, dt.VAL_AVERB_SEGURO_TOTAL FROM "
      "NOTA_FISCAL_EDI e JOIN NOTA_FISCAL nf ON nf.NOTA_FISCAL_ID = e.NOTA_FISCAL_ID JOIN "
      "DOCTO_TRANSPORTE dt ON dt.DOCTO_TRANSPORTE_ID = nf.DOCTO_TRANSPORTE_ID ORDER BY 1");
  ASSERT_EQ(documents.rows.size(), 2u);
  // In hundredths: weight, volume, packages, value of the goods, insured value.
  const std::vector<std::vector<long>> totals = {{120025, 410, 500, 6250050, 6100000},
                                                 {4520, 30, 300, 189040, 170035}};
  const std::vector<std::string> trace = r.db.trace();  // the call's commands
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto& row = documents.rows[i];
    std::vector<long> cents;
    for (std::size_t c = 2; c < row.size(); ++c)
      cents.push_back(row[c].isNull() ? -1 : std::lround(toNumber(row[c]) * 100));
    EXPECT_EQ(cents, totals[i]);
    // The totals are recomputed for the document right after its invoice is stored.
    const std::string edi = toText(row[0]), document = toText(row[1]);
    const auto stored = std::find_if(trace.begin(), trace.end(), [&](const std::string& c) {
      return c.starts_with("EXECUTE SP_512_ALT_NOTA_FISCAL_PA_EDI " + edi + ", " + document + ",");
    });
    ASSERT_NE(stored, trace.end());
    ASSERT_NE(stored + 1, trace.end());
    EXPECT_EQ(*(stored + 1), "EXEC SP_512_ALT_VAL_NF_DEST_PA " + document + ", 7");
  }
}

// The registration key, the quantity check's conditions, and the request made first.
TEST(EdiRegistrationRules, KeysAndChecks) {
  struct Case {
    const char* name;
    std::function<void(EdiRegistration&)> change;
    std::string message;
    bool quantityChecked;
    bool requestMade;
  } cases[] = {
      {"AsListed", [](EdiRegistration&) {}, "", true, true},
      {"Redispatch",
       [](EdiRegistration& r) {
         r.g["INvntFlag_Redespachar"] = Variant("S");
         r.g["INvntCONSIGNATARIO_ID"] = Variant("4");
         r.g["INvntEND_CONSIGNATARIO_ID"] = Variant("4");
       },
       "", false, true},
      {"NullRedispatch", [](EdiRegistration& r) { r.g["INvntFlag_Redespachar"] = Variant::null(); },
       "", false, true},
      {"Switch2112N",
       [](EdiRegistration& r) {
         r.db.exec(
             "UPDATE TAB_PARAMETRO_SISTEMA SET PARAMETRO = 'N' WHERE "
             "TAB_PARAMETRO_SISTEMA_ID = 2112;");
       },
       "", false, true},
      {"NumbersRefused",
       [](EdiRegistration& r) {
         r.db.replaceBody("SP_512_CONSISTE_NF_PA_EDI",
                          "SELECT 2 AS retorno, 'Nota já registrada.' AS Msg_Ret;");
       },
       "Nota já registrada.", true, true},
      {"ExistingRequest",
       [](EdiRegistration& r) {
         r.g["INvntSolicit_Embarque_Container_ID"] = Variant("1");
         r.g["INvntContainer_ID"] = Variant("1");
       },
       "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::DecimalSeparator comma(',');
    EdiRegistration r;
    c.change(r);
    r.db.clearTrace();
    EXPECT_EQ(r.g.run(), Variant(static_cast<std::int16_t>(c.message.empty() ? 0 : 10)))
        << toText(r.g["outvntMsg_Ret"]);
    EXPECT_EQ(r.g["outvntMsg_Ret"], c.message.empty() ? Variant() : Variant(c.message));
    EXPECT_EQ(r.ran("SP_512_CONSISTE_QTDE_DEST_PA_EDI"), c.quantityChecked);
    EXPECT_EQ(r.ran("SP_512_INC_SEC_NF_PA"), c.requestMade);
    if (!c.message.empty()) {
      EXPECT_TRUE(r.db.logRows().rows.empty());
    }
  }
}

// A new request is made for a scheduling too, before the selection is checked, and every
// processed row is linked to both.
TEST(EdiRegistrationRules, ANewRequestWithASchedulingLinksBoth) {
  test::DecimalSeparator comma(',');
  EdiRegistration r;
  r.g["INvntAgendamento_Frac_ID"] = Variant("1");
  r.g["INvntBooking_ID"] = Variant("2");
  r.g["INvntOrdem_Servico_ID"] = Variant("");
  ASSERT_EQ(r.g.run(), Variant(std::int16_t{0})) << toText(r.g["outvntMsg_Ret"]);
  const auto names = r.procedures();
  EXPECT_LT(std::find(names.begin(), names.end(), "SP_512_INC_SEC_NF_PA") - names.begin(),
            std::find(names.begin(), names.end(), "SP_512_CONSISTE_NF_PA_EDI") - names.begin());
  EXPECT_EQ(std::count(names.begin(), names.end(), "SP_512_INC_AGEND_FRAC_DOCTO_PA"), 2);
  EXPECT_EQ(std::count(names.begin(), names.end(), "SP_512_INC_DOCTO_SOL_CONT_PA"), 2);
}

}  // namespace
}  // namespace nfpa
