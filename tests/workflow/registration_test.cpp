// A whole registration through the public method: stored, read back, stored again as an
// update, rows emptied and values changed; the branches of the steps, the cleaning of the
// input, and failures part-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

#include "checkdigit/check_digit.h"
#include "drivers/driver.h"
#include "support/declaration.h"
#include "support/fixture.h"
#include "support/method_call.h"

namespace nfpa {
namespace {

using test::countOf;
using test::Database;
using test::MethodCall;

// Rows of every table a registration writes, by table.
std::map<std::string, long> tableCounts(Database& db) {
  std::map<std::string, long> counts;
  for (const char* table : {"CONTAINER", "SOLICIT_EMBARQUE_CONTAINER", "DOCTO_TRANSPORTE",
                            "NOTA_FISCAL", "ITEM_NOTA_FISCAL", "DOCTO_TRANSP_SOLICIT_CONTAINER",
                            "AGEND_FRAC_DOCTO_TRANSP", "PESSOA", "ENDERECO_PESSOA"})
    counts[table] = countOf(db, table);
  return counts;
}

// A new registration on booking 1 (proposal 1): a new shipment request for container
// MSCU1234566, shipper 1 to recipient 2, three invoices: the first with two goods items, the
// second with a vehicle, the third with neither (sample::invoices).
struct Declaration {
  explicit Declaration(Database& db, Variant user = Variant(7))
      : call("gGrava_NF_PA", db, std::move(user)) {
    for (auto& [name, value] : sample::declaration("MSCU1234566", sample::invoices(3, "NF-800")))
      call[name] = std::move(value);
  }
  Variant run() { return call.run(); }
  Variant& operator[](const std::string& name) { return call[name]; }
  SafeArray& invoices() { return call["mtzNotas_Fiscais"].array(); }

  MethodCall call;
};

// One invoice row: id, number, series, kind, NCM, weight, volume, value, insured, packages,
// document, confirmed, items, vehicles, NCM id.
std::vector<Variant> invoiceRow(const char* number, const char* weight, const char* value) {
  return {Variant(),       Variant(number), Variant("1"),   Variant("Motores"), Variant("8407"),
          Variant(weight), Variant("2,5"),  Variant(value), Variant(value),     Variant("10"),
          Variant(),       Variant(),       Variant(),      Variant(),          Variant("1")};
}

class Registration : public testing::Test {
 protected:
  void SetUp() override { checkdigit::registerClass(); }
  test::DecimalSeparator comma_{','};
  Database db_;
};

TEST_F(Registration, ANewDeclarationIsStoredWhole) {
  const auto before = tableCounts(db_);
  Declaration d(db_);
  // A new invoice's items are all inserted, whatever ids they carry.
  d.invoices()(12, 0).array()(0, 0) = Variant("99");
  ASSERT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
  EXPECT_TRUE(d["outvntMsg_Ret"].isEmpty()) << toText(d["outvntMsg_Ret"]);

  auto after = tableCounts(db_);
  EXPECT_EQ(after["CONTAINER"], before.at("CONTAINER") + 1);
  EXPECT_EQ(after["SOLICIT_EMBARQUE_CONTAINER"], before.at("SOLICIT_EMBARQUE_CONTAINER") + 1);
  EXPECT_EQ(after["DOCTO_TRANSPORTE"], before.at("DOCTO_TRANSPORTE") + 3);
  EXPECT_EQ(after["NOTA_FISCAL"], before.at("NOTA_FISCAL") + 3);
  // Two goods items on the first invoice; on the second a vehicle, and, as on the third, its
  // NCM as an item of its own (neither has an item matrix).
  EXPECT_EQ(after["ITEM_NOTA_FISCAL"], before.at("ITEM_NOTA_FISCAL") + 5);
  EXPECT_EQ(after["DOCTO_TRANSP_SOLICIT_CONTAINER"],
            before.at("DOCTO_TRANSP_SOLICIT_CONTAINER") + 3);

  // The new request's id comes back, and each row its invoice and document ids.
  const Variant request = d["IOvntSolicit_Embarque_Container_ID"];
  ASSERT_GT(toNumber(request), 2);
  const auto stored = db_.query(
      "SELECT s.TARA, s.NUM_LACRE_CIA_MARITIMA, s.NUM_LACRE_RECEITA_FEDERAL, "
      "s.NUM_LACRE_MIN_SAUDE, c.NUM_CONTAINER, s.STATUS_NF, s.BOOKING_ID, s.ORDEM_SERVICO_ID "
      "FROM SOLICIT_EMBARQUE_CONTAINER s JOIN CONTAINER c ON c.CONTAINER_ID = s.CONTAINER_ID "
      "WHERE s.SOLICIT_EMBARQUE_CONTAINER_ID = " +
      toText(request));
  ASSERT_EQ(stored.rows.size(), 1u);
  EXPECT_EQ(toNumber(stored.rows[0][0]), 2200.5);
  EXPECT_EQ(stored.rows[0][1], Variant("CM9000001"));
  EXPECT_EQ(stored.rows[0][2], Variant("RF9000002"));
  EXPECT_TRUE(stored.rows[0][3].isNull());
  EXPECT_EQ(stored.rows[0][4], Variant("MSCU1234566"));
  EXPECT_EQ(stored.rows[0][5], Variant("C"));

  SafeArray& m = d.invoices();
  for (std::int32_t r = 0; r <= 2; ++r) {
    SCOPED_TRACE(r);
    const auto row = db_.query(
        "SELECT nf.NUM_NOTA_FISCAL, nf.PESO_CARGA, nf.VAL_MERCADORIA, dt.PESO_TOTAL, "
        "dt.END_DESTINATARIO_ID, dt.END_REMETENTE_ID, l.SOLICIT_EMBARQUE_CONTAINER_ID "
        "FROM NOTA_FISCAL nf JOIN DOCTO_TRANSPORTE dt ON dt.DOCTO_TRANSPORTE_ID = "
        "nf.DOCTO_TRANSPORTE_ID JOIN DOCTO_TRANSP_SOLICIT_CONTAINER l ON l.DOCTO_TRANSPORTE_ID "
        "= dt.DOCTO_TRANSPORTE_ID WHERE nf.NOTA_FISCAL_ID = " +
        toText(m(0, r)) + " AND dt.DOCTO_TRANSPORTE_ID = " + toText(m(10, r)));
    ASSERT_EQ(row.rows.size(), 1u);
    EXPECT_EQ(row.rows[0][0], m(1, r));
    EXPECT_EQ(toNumber(row.rows[0][1]), toNumber(row.rows[0][3]));  // the totals recomputed
    EXPECT_EQ(toNumber(row.rows[0][4]), 2);
    EXPECT_EQ(toNumber(row.rows[0][5]), 1);
    EXPECT_EQ(toText(row.rows[0][6]), toText(request));
    EXPECT_EQ(m(11, r), Variant("S"));
  }
  // The new items and vehicles get their ids in column 0 of the caller's nested matrices (the
  // id the first item carried is replaced), each the id of its own row.
  struct Nested {
    std::int32_t column, row, item;
    const char* where;
  } nested[] = {{12, 0, 0, "TIPO_ITEM = 'M' AND DESC_ITEM = 'BLOCO DO MOTOR'"},
                {12, 0, 1, "TIPO_ITEM = 'M' AND DESC_ITEM = 'CABECOTE'"},
                {13, 1, 0, "TIPO_ITEM = 'V' AND CHASSIS = '9BWZZZ377VT004251'"}};
  for (const Nested& n : nested) {
    SCOPED_TRACE(n.where);
    ASSERT_TRUE(m(n.column, n.row).isArray());
    const Variant& id = m(n.column, n.row).array()(0, n.item);
    ASSERT_GT(toNumber(id), 0);
    EXPECT_NE(id, Variant("99"));
    EXPECT_EQ(countOf(db_, "ITEM_NOTA_FISCAL WHERE ITEM_NOTA_FISCAL_ID = " + toText(id) +
                               " AND NOTA_FISCAL_ID = " + toText(m(0, n.row)) + " AND " + n.where),
              1);
  }
}

// Read back and sent again: an update, no new row anywhere; then a row emptied (its invoice
// and document deleted) and a weight changed (its document's totals recomputed).
TEST_F(Registration, ReadBackSentAgainEmptiedAndChanged) {
  Declaration d(db_);
  ASSERT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
  const Variant request = d["IOvntSolicit_Embarque_Container_ID"];

  MethodCall read("gConsulta_NF_PA", db_);
  read["INvntSolicit_Embarque_Container_ID"] = request;
  read["IOvntEmbarcador_id"] = Variant(1);
  read["IOvntEND_EMBARCADOR_ID"] = Variant(1);
  read["IOvntDestinatario_id"] = Variant(2);
  read["IOvntEND_DESTINATARIO_ID"] = Variant(2);
  ASSERT_EQ(read.run(), Variant(std::int16_t{0})) << toText(read["outvntMsg_Ret"]);
  const Variant readBack = read["OUTmtzNota_Fiscal"];

  const auto before = tableCounts(db_);
  Declaration again(db_);
  again["IOvntSolicit_Embarque_Container_ID"] = request;
  again["mtzNotas_Fiscais"] = readBack;
  ASSERT_EQ(again.run(), Variant(std::int16_t{0})) << toText(again["outvntMsg_Ret"]);
  EXPECT_EQ(tableCounts(db_), before);

  // Row 1 emptied, row 0 heavier.
  SafeArray& m = again.invoices();
  const Variant deletedInvoice = m(0, 1), keptDocument = m(10, 0);
  for (std::int32_t c = 1; c <= 9; ++c) m(c, 1) = Variant("");
  m(5, 0) = Variant("1500");
  Declaration third(db_);
  third["IOvntSolicit_Embarque_Container_ID"] = request;
  third["mtzNotas_Fiscais"] = again["mtzNotas_Fiscais"];
  ASSERT_EQ(third.run(), Variant(std::int16_t{0})) << toText(third["outvntMsg_Ret"]);
  EXPECT_EQ(countOf(db_, "NOTA_FISCAL WHERE NOTA_FISCAL_ID = " + toText(deletedInvoice)), 0);
  EXPECT_EQ(tableCounts(db_)["NOTA_FISCAL"], before.at("NOTA_FISCAL") - 1);
  // The same matrix sent once more: the emptied row's invoice is already gone.
  Declaration fourth(db_);
  fourth["IOvntSolicit_Embarque_Container_ID"] = request;
  fourth["mtzNotas_Fiscais"] = third["mtzNotas_Fiscais"];
  const auto beforeFourth = tableCounts(db_);
  EXPECT_EQ(fourth.run(), Variant(std::int16_t{0})) << toText(fourth["outvntMsg_Ret"]);
  auto afterFourth = tableCounts(db_);
  // Items and vehicles come from copies: those of the rows stored before are inserted again.
  afterFourth.erase("ITEM_NOTA_FISCAL");
  auto expected = beforeFourth;
  expected.erase("ITEM_NOTA_FISCAL");
  EXPECT_EQ(afterFourth, expected);
  EXPECT_EQ(toNumber(db_.query("SELECT PESO_TOTAL FROM DOCTO_TRANSPORTE WHERE "
                               "DOCTO_TRANSPORTE_ID = " +
                               toText(keptDocument))
                         .rows.at(0)
                         .at(0)),
            1500);
}

TEST_F(Registration, DifferingValuesAskOnceAndPassTheSecondTime) {
  Declaration d(db_);
  d.invoices()(8, 1) = Variant("35000");  // insured value below the value of the goods
  EXPECT_EQ(d.run(), Variant(std::int16_t{10}));
  EXPECT_EQ(d["outvntMsg_Ret"],
            Variant("O Valor informado nos campos Val. Mercadoria e Val. Averbado da Nota Fiscal "
                    "NF-8002 estão diferentes. Confirma a gravação da Nota Fiscal ?"));
  EXPECT_EQ(countOf(db_, "NOTA_FISCAL WHERE NUM_NOTA_FISCAL = 'NF-8001'"), 0);
  // The container was saved before the question; the call is taken back whole. Only the mark
  // of the row asked about stays, for the next call.
  EXPECT_EQ(countOf(db_, "CONTAINER WHERE NUM_CONTAINER = 'MSCU1234566'"), 0);
  EXPECT_EQ(d.invoices()(11, 1), Variant("S"));
  d["outvntMsg_Ret"] = Variant();
  EXPECT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
  EXPECT_EQ(countOf(db_,
                    "NOTA_FISCAL WHERE NUM_NOTA_FISCAL IN ('NF-8001', 'NF-8002', "
                    "'NF-8003')"),
            3);
}

// What came back, sent again, changes nothing: the returned matrix (with the ids of the new
// invoices, documents, items and vehicles), then the matrix read back. Then one item changed
// and one vehicle emptied: exactly that changes. Every table's rows are counted each time.
TEST_F(Registration, ResendingWhatCameBackChangesNothing) {
  Declaration d(db_);
  ASSERT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
  const std::string stored = db_.rowCounts();

  ASSERT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
  EXPECT_EQ(db_.rowCounts(), stored);

  MethodCall read("gConsulta_NF_PA", db_);
  read["INvntSolicit_Embarque_Container_ID"] = d["IOvntSolicit_Embarque_Container_ID"];
  read["IOvntEmbarcador_id"] = d["INvntEmbarcador_ID"];
  read["IOvntEND_EMBARCADOR_ID"] = d["INvntEND_EMBARCADOR_ID"];
  read["IOvntDestinatario_id"] = d["INvntDestinatario_id"];
  read["IOvntEND_DESTINATARIO_ID"] = d["INvntEND_DESTINATARIO_ID"];
  ASSERT_EQ(read.run(), Variant(std::int16_t{0})) << toText(read["outvntMsg_Ret"]);
  d["mtzNotas_Fiscais"] = read["OUTmtzNota_Fiscal"];
  ASSERT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
  EXPECT_EQ(db_.rowCounts(), stored);

  SafeArray& m = d.invoices();
  SafeArray& items = m(12, 0).array();
  SafeArray& vehicles = m(13, 1).array();
  const Variant itemId = items(0, 1);
  const Variant vehicleId = vehicles(0, 0);
  items(1, 1) = Variant("CABECOTE NOVO");
  for (std::int32_t c = 1; c <= 3; ++c) vehicles(c, 0) = Variant("");
  ASSERT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
  const std::string changed = db_.rowCounts();
  const auto itemsIn = [](const std::string& counts) {
    const auto at = counts.find("ITEM_NOTA_FISCAL=");
    return std::stol(counts.substr(at + 17));
  };
  EXPECT_EQ(itemsIn(changed), itemsIn(stored) - 1);
  const auto withoutItems = [](std::string counts) {
    const auto at = counts.find("ITEM_NOTA_FISCAL=");
    return counts.erase(at, counts.find('\n', at) - at);
  };
  EXPECT_EQ(withoutItems(changed), withoutItems(stored));
  EXPECT_EQ(countOf(db_, "ITEM_NOTA_FISCAL WHERE ITEM_NOTA_FISCAL_ID = " + toText(itemId) +
                             " AND DESC_ITEM = 'CABECOTE NOVO'"),
            1);
  EXPECT_EQ(countOf(db_, "ITEM_NOTA_FISCAL WHERE ITEM_NOTA_FISCAL_ID = " + toText(vehicleId)), 0);
}

// A text with a NUL character never reaches the database, on either engine: the call that
// carries one fails, and nothing stays. The failure is logged all the same, once, with the NUL
// written as \0: the detail quotes the command that carried it.
TEST_F(Registration, ANulInATextFailsTheCallBeforeItIsSent) {
  const std::string before = db_.contents();
  const std::string seal = std::string("CM9\0", 4) + std::string(55, 'X');
  const std::size_t logged = db_.logRows().rows.size();
  Declaration d(db_);
  d["INvntLacre1"] = Variant(seal);
  EXPECT_EQ(d.run(), Variant(std::int16_t{10}));
  EXPECT_EQ(db_.contents(), before);

  const std::string message = toText(d["outvntMsg_Ret"]);
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(message.find('\0'), std::string::npos);
  const auto rows = db_.logRows().rows;
  ASSERT_EQ(rows.size(), logged + 1);
  const std::string text = Database::loggedText(rows.back());
  EXPECT_TRUE(text.starts_with(message)) << text;
  EXPECT_NE(text.find("CM9\\0" + std::string(55, 'X')), std::string::npos) << text;
  EXPECT_EQ(text.find('\0'), std::string::npos);
}

// A container saved without an id answered: the registration stops, and nothing stays.
TEST_F(Registration, AContainerSavedWithoutAnIdIsRefused) {
  db_.replaceBody("SP_512_GRA_CONTAINER4",
                  "SELECT 0 AS retorno, NULL AS Msg_Ret, NULL AS CONTAINER_ID;");
  const std::string before = db_.contents();
  Declaration d(db_);
  EXPECT_EQ(d.run(), Variant(std::int16_t{10}));
  EXPECT_EQ(
      d["outvntMsg_Ret"],
      Variant("Problemas ao Gravar/Buscar o Container. Contacte o Administrador do Sistema."));
  EXPECT_EQ(db_.contents(), before);
}

// The procedures a call ran, in order, without the log writer's rows.
std::vector<std::string> proceduresRun(Database& db) {
  std::vector<std::string> names;
  for (const std::string& c : db.trace()) {
    if (c.starts_with("INSERT INTO LOG_MSG") || c.starts_with("SELECT") || c.starts_with(" Select"))
      continue;
    std::istringstream words(c);
    std::string exec, name;
    words >> exec >> name;
    names.push_back(name);
  }
  return names;
}

bool ran(Database& db, const std::string& procedure) {
  const auto names = proceduresRun(db);
  return std::find(names.begin(), names.end(), procedure) != names.end();
}

// A new request is inserted even when a scheduling is given; each new row is then linked to
// both, with the scheduling's ports.
TEST_F(Registration, ANewRequestWithASchedulingLinksBoth) {
  Declaration d(db_);
  d["INvntAgendamento_Frac_ID"] = Variant("1");
  d["INvntBooking_ID"] = Variant("2");
  d["INvntOrdem_Servico_ID"] = Variant("");
  d["INvntEND_DESTINATARIO_ID"] = Variant("5");
  db_.clearTrace();
  ASSERT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
  const std::string request = toText(d["IOvntSolicit_Embarque_Container_ID"]);
  ASSERT_FALSE(request.empty());
  SafeArray& m = d.invoices();
  for (std::int32_t r = 0; r <= 2; ++r) {
    SCOPED_TRACE(r);
    const std::string document = toText(m(10, r));
    EXPECT_EQ(countOf(db_, "DOCTO_TRANSP_SOLICIT_CONTAINER WHERE DOCTO_TRANSPORTE_ID = " +
                               document + " AND SOLICIT_EMBARQUE_CONTAINER_ID = " + request),
              1);
    EXPECT_EQ(countOf(db_, "AGEND_FRAC_DOCTO_TRANSP WHERE DOCTO_TRANSPORTE_ID = " + document +
                               " AND AGENDAMENTO_FRAC_ID = 1"),
              1);
    EXPECT_EQ(countOf(db_, "DOCTO_TRANSPORTE WHERE DOCTO_TRANSPORTE_ID = " + document +
                               " AND PORTO_ORIGEM_ID = 1 AND PORTO_DESTINO_ID = 2"),
              1);
  }
  const auto names = proceduresRun(db_);
  EXPECT_EQ(std::count(names.begin(), names.end(), "SP_512_CON_PORTOS_FRAC_PA"), 3);
  EXPECT_EQ(countOf(db_, "AGENDAMENTO_FRAC WHERE AGENDAMENTO_FRAC_ID = 1 AND STATUS_NF = 'C'"), 1);
}

// A scheduling that names no destination port of its own: the destination of each document is
// the port of the recipient's municipality (address 5 is in Recife, port 3; the scheduling,
// the booking, the voyage and the shipper's municipality all lead to other ports), the origin
// still the scheduling's (port 1). So on the insert, and again when what came back is sent
// again and the documents are altered.
TEST_F(Registration, WithoutTheSchedulingsDestinationThePortOfTheRecipientsAddress) {
  db_.exec("UPDATE AGENDAMENTO_FRAC SET PORTO_DESTINO_ID = NULL WHERE AGENDAMENTO_FRAC_ID = 1");
  Declaration d(db_);
  d["INvntAgendamento_Frac_ID"] = Variant("1");
  d["INvntBooking_ID"] = Variant("2");
  d["INvntOrdem_Servico_ID"] = Variant("");
  d["INvntEND_DESTINATARIO_ID"] = Variant("5");
  const std::string document = "5, 1, 2, 'N', null, null, '053912345', '110042490114', 7, 1, 3 ";
  for (const char* call : {"inserted", "altered"}) {
    SCOPED_TRACE(call);
    db_.clearTrace();
    ASSERT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
    const std::vector<std::string> trace = db_.trace();  // the call's commands
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "EXEC SP_512_CON_PORTOS_FRAC_PA   1,5"), 3);
    SafeArray& m = d.invoices();
    for (std::int32_t r = 0; r <= 2; ++r) {
      SCOPED_TRACE(r);
      const std::string id = toText(m(10, r));
      const std::string sent = std::string(call) == "inserted"
                                   ? "EXEC SP_512_INC_NF_DEST_PA " + document
                                   : "EXEC SP_512_ALT_NF_DEST_PA " + id + ", " + document;
      EXPECT_NE(std::find(trace.begin(), trace.end(), sent), trace.end()) << sent;
      const auto ports = db_.query(
          "SELECT PORTO_ORIGEM_ID, PORTO_DESTINO_ID FROM DOCTO_TRANSPORTE WHERE "
          "DOCTO_TRANSPORTE_ID = " +
          id);
      ASSERT_EQ(ports.rows.size(), 1u);
      EXPECT_EQ(toNumber(ports.rows[0][0]), 1);
      EXPECT_EQ(toNumber(ports.rows[0][1]), 3);
    }
  }
}

// The volume check (its procedure on a connection of its own) runs for a scheduling when the
// booking's proposal has type 94 or an empty type (a proposal whose type is null). A booking
// without proposal leaves the type at 0, its start: no volume check. The check's procedure
// here answers no row, so a check that runs fails the call.
TEST_F(Registration, NoVolumeCheckForASchedulingOnABookingWithoutProposal) {
  const std::string volumeFailure =
      "Problemas na verificação da consistência do Volume. Contacte o administrador do sistema.";
  struct Case {
    const char* name;
    std::function<void(Database&)> proposal;
    bool volumeChecked;
  } cases[] = {
      {"NoProposal",
       [](Database& db) {
         db.replaceBody("SP_512_CON_PROP_PA",
                        "SELECT 'N' AS flag_container_proprio, 1 AS TAB_TIPO_MODAL_TRANSPORTE_ID, "
                        "94 AS tipo_proposta_id, 'N' AS flag_veic, 'N' AS flag_ncm, 1 AS "
                        "familia_produto_id WHERE 1 = 0;");
       },
       false},
      {"TypeNull",
       [](Database& db) {
         db.exec(
             "UPDATE PROPOSTA_COMERCIAL SET TIPO_PROPOSTA_ID = NULL WHERE PROPOSTA_COMERCIAL_ID = "
             "2");
       },
       true},
      {"Type94", [](Database&) {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    c.proposal(db);
    db.replaceBody("SP_512_CON_UNIDADE_COBRANCA_PROP_PA",
                   "SELECT 'S' AS FLAG_CONSISTE_VOLUME WHERE 1 = 0;");
    Declaration d(db);
    d["INvntAgendamento_Frac_ID"] = Variant("1");
    d["INvntBooking_ID"] = Variant("2");
    d["INvntOrdem_Servico_ID"] = Variant("");
    d["INvntEND_DESTINATARIO_ID"] = Variant("5");
    bool volumeCalled = false;  // on any connection
    std::optional<drivers::TraceScope> watching(std::in_place, [&](std::string_view command) {
      if (command.find("SP_512_CON_UNIDADE_COBRANCA_PROP_PA") != std::string_view::npos)
        volumeCalled = true;
    });
    const Variant result = d.run();
    watching.reset();
    EXPECT_EQ(volumeCalled, c.volumeChecked);
    if (c.volumeChecked) {
      EXPECT_EQ(result, Variant(std::int16_t{10}));
      EXPECT_EQ(d["outvntMsg_Ret"], Variant(volumeFailure));
    } else {
      EXPECT_EQ(result, Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
      EXPECT_GT(countOf(db, "AGEND_FRAC_DOCTO_TRANSP WHERE AGENDAMENTO_FRAC_ID = 1"), 1);
    }
  }
}

// A row whose only content is a weight of 0 is skipped by the checks but stored (under a
// proposal that ships without invoice numbers, whose invoices need none).
TEST_F(Registration, AnOccupiedRowTheChecksSkipIsStored) {
  Declaration d(db_);
  d["INvntBooking_ID"] = Variant("13");
  d["INvntOrdem_Servico_ID"] = Variant("");
  d["INvntNum_Container"] = Variant("PROPRIO-77");
  std::vector<Variant> zeroWeight(15);
  zeroWeight[5] = Variant("0");
  d["mtzNotas_Fiscais"] = Variant(test::matrixOf(15, {invoiceRow("", "100", "10"), zeroWeight}));
  ASSERT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
  SafeArray& m = d.invoices();
  EXPECT_GT(toNumber(m(0, 1)), 0);
  EXPECT_EQ(countOf(db_, "NOTA_FISCAL WHERE NOTA_FISCAL_ID = " + toText(m(0, 1))), 1);
}

// A letter where a number belongs fills its row, on a stored row and on a new one alike: the
// row is checked and refused, never taken as emptied (a stored invoice was deleted with result
// 0) nor stored unchecked (its number sent as null). The database stays as it was. Each column
// once as the row's only content (the row's first required field refuses it) and once among
// valid values (the column's own validator names it).
TEST_F(Registration, ALetterInANumberColumnFillsItsRow) {
  Declaration d(db_);
  ASSERT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
  const Variant request = d["IOvntSolicit_Embarque_Container_ID"];
  const Variant stored = d["mtzNotas_Fiscais"];
  const std::string before = db_.contents();
  struct Column {
    std::int32_t column;
    const char* label;
  } columns[] = {{4, "NCM"},
                 {5, "Peso Carga"},
                 {6, "Volume"},
                 {7, "Valor Mercadoria"},
                 {8, "Valor Averb. Seguro"},
                 {9, "Número de Volumes"}};
  for (const Column& c : columns) {
    for (const bool storedRow : {true, false}) {
      for (const bool alone : {true, false}) {
        SCOPED_TRACE(std::string(c.label) + (storedRow ? ", stored row" : ", new row") +
                     (alone ? ", alone" : ", among valid values"));
        Declaration again(db_);
        again["IOvntSolicit_Embarque_Container_ID"] = request;
        again["mtzNotas_Fiscais"] = stored;
        SafeArray& m = again.invoices();
        if (!storedRow) m(0, 0) = m(10, 0) = Variant("");
        if (alone)
          for (std::int32_t column = 1; column <= 9; ++column) m(column, 0) = Variant("");
        m(c.column, 0) = Variant("abc");
        db_.clearTrace();
        EXPECT_EQ(again.run(), Variant(std::int16_t{10}));
        const std::string expected =
            alone ? "Preencha Nota Fiscal - Linha 1 "
                  : "Preencha " + std::string(c.label) + " - Linha 1  com valor numérico";
        EXPECT_EQ(again["outvntMsg_Ret"], Variant(expected));
        EXPECT_EQ(db_.contents(), before);
        for (const std::string& command : db_.trace())
          EXPECT_EQ(command.find("_EXC_"), std::string::npos) << command;
      }
    }
  }
}

// The items of an invoice a registration stores are not checked there: a letter in a stored
// item's NCM or quantity fills the row (it was deleted as emptied), and the number it cannot
// be ends the item's alteration in its trap, with nothing written.
TEST_F(Registration, ALetterInAStoredItemIsRefusedNeverDeleted) {
  Declaration d(db_);
  ASSERT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
  const std::string before = db_.contents();
  for (const std::int32_t column : {2, 4}) {
    SCOPED_TRACE(column);
    Declaration again(db_);
    again["IOvntSolicit_Embarque_Container_ID"] = d["IOvntSolicit_Embarque_Container_ID"];
    again["mtzNotas_Fiscais"] = d["mtzNotas_Fiscais"];
    SafeArray& items = again.invoices()(12, 0).array();
    ASSERT_GT(toNumber(items(0, 1)), 0);
    for (std::int32_t c = 1; c <= 5; ++c) items(c, 1) = Variant("");
    items(column, 1) = Variant("abc");
    db_.clearTrace();
    EXPECT_EQ(again.run(), Variant(std::int16_t{10}));
    EXPECT_EQ(again["outvntMsg_Ret"],
              Variant("Problema na Alteração do Item da Nota Fiscal PA. Contacte o Administrador "
                      "do Sistema."));
    EXPECT_EQ(db_.contents(), before);
    for (const std::string& command : db_.trace())
      EXPECT_EQ(command.find("_EXC_"), std::string::npos) << command;
  }
}

// A failure in a row takes the whole call back: the rows before it, stored by the same call,
// are gone with it.
TEST_F(Registration, AFailureInARowLeavesNothing) {
  if (db_.onServer()) {
    db_.exec(
        "CREATE FUNCTION REFUSE_NF8002() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF "
        "NEW.NUM_NOTA_FISCAL = 'NF-8002' THEN RAISE EXCEPTION 'recusada'; END IF; RETURN NEW; "
        "END $$");
    db_.exec(
        "CREATE TRIGGER REFUSE_NF8002 BEFORE INSERT ON NOTA_FISCAL FOR EACH ROW EXECUTE "
        "FUNCTION REFUSE_NF8002()");
  } else {
    db_.exec(
        "CREATE TRIGGER REFUSE_NF8002 BEFORE INSERT ON NOTA_FISCAL WHEN NEW.NUM_NOTA_FISCAL = "
        "'NF-8002' BEGIN SELECT RAISE(ABORT, 'recusada'); END;");
  }
  const std::string before = db_.contents();
  Declaration d(db_);
  Variant sent = d["mtzNotas_Fiscais"];
  EXPECT_EQ(d.run(), Variant(std::int16_t{10}));
  // The values were confirmed on the way (column 11), and those marks stay for the next call;
  // columns 0 to 9 come back as step 1 cleaned them (the ids not yet stored as empty text).
  for (int r = 0; r <= 2; ++r) {
    EXPECT_EQ(d.invoices()(11, r), Variant("S"));
    sent.array()(11, r) = Variant("S");
    sent.array()(0, r) = Variant("");
  }
  EXPECT_EQ(d["outvntMsg_Ret"],
            Variant("Problema na Inclusão da Nota Fiscal. Contacte o Administrador do Sistema."));
  // Row 0 was written whole and row 1 had its document when row 1's invoice was refused: all
  // of it is taken back, and the ids written into the matrix with it.
  EXPECT_EQ(db_.contents(), before);
  EXPECT_EQ(d["mtzNotas_Fiscais"], sent);
  EXPECT_TRUE(d["IOvntSolicit_Embarque_Container_ID"].isEmpty() ||
              toText(d["IOvntSolicit_Embarque_Container_ID"]).empty());
  EXPECT_EQ(db_.logRows().rows.size(), 1u);
}

// The consignee is updated for an exact "S" only; the status always.
TEST_F(Registration, ConsigneeForAnExactSOnly) {
  struct Case {
    const char* flag;
    bool consignee;
  } cases[] = {{"S", true}, {"s", false}, {"N", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    Database db;
    Declaration d(db);
    d["INvntFlag_Redespachar"] = Variant(c.flag);
    d["INvntCONSIGNATARIO_ID"] = Variant("4");
    d["INvntEND_CONSIGNATARIO_ID"] = Variant("4");
    db.clearTrace();
    ASSERT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
    EXPECT_EQ(ran(db, "SP_512_ATU_CONSIG_NF_PA"), c.consignee);
    EXPECT_TRUE(ran(db, "SP_512_ATU_STATUS_NF_PA"));
  }
}

// A request procedure that answers no id leaves the request at 0: without a scheduling
// nothing is linked and neither consignee nor status is updated, and the call succeeds.
TEST_F(Registration, NoRequestIdAndNoSchedulingSkipTheLastStep) {
  db_.replaceBody("SP_512_INC_SEC_NF_PA",
                  "SELECT 0 AS retorno, NULL AS Msg_Ret, NULL AS SOLICIT_EMBARQUE_CONTAINER_ID;");
  Declaration d(db_);
  db_.clearTrace();
  ASSERT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
  EXPECT_EQ(d["IOvntSolicit_Embarque_Container_ID"], Variant(""));
  EXPECT_FALSE(ran(db_, "SP_512_INC_DOCTO_SOL_CONT_PA"));
  EXPECT_FALSE(ran(db_, "SP_512_ATU_STATUS_NF_PA"));
  EXPECT_TRUE(ran(db_, "SP_512_INC_NOTA_FISCAL_PA"));
}

// Step 1: fourteen parameters filtered and written back as text, the state registrations
// without line breaks, tabs and blanks, columns 0 to 9 of every row filtered text; columns 10
// and above untouched.
TEST_F(Registration, TheInputIsCleanedFirst) {
  Declaration d(db_);
  d["INvntBooking_ID"] = Variant(std::int32_t{1});
  d["INvntNum_Container"] = Variant("MSCU(1234566)");
  d["INvntIE_Emb"] = Variant("1100 424\t90114\r\n");
  d["INvntIE_Dest"] = Variant("053912345\r");  // a lone carriage return stays
  d["INvntFlag_Redespachar"] = Variant::null();
  SafeArray& m = d.invoices();
  m(9, 2) = Variant(std::int32_t{10});
  m(1, 2) = Variant("NF<8003>");
  m(11, 2) = Variant(std::int32_t{0});
  d.run();
  EXPECT_EQ(d["INvntBooking_ID"], Variant("1"));
  EXPECT_EQ(d["INvntNum_Container"], Variant("MSCU1234566"));
  EXPECT_EQ(d["INvntIE_Emb"], Variant("110042490114"));
  EXPECT_EQ(d["INvntIE_Dest"], Variant("053912345\r"));
  EXPECT_EQ(d["INvntFlag_Redespachar"], Variant(""));
  EXPECT_EQ(d["INvntTara"], Variant("2200,5"));  // not one of the fourteen
  EXPECT_EQ(m(9, 2), Variant("10"));
  EXPECT_EQ(m(1, 2), Variant("NF8003"));
  EXPECT_EQ(m(11, 2), Variant(std::int32_t{0}));  // not confirmed: 0 is neither "" nor "N"
}

// The character filter of step 1 is all that cleans a row sent back empty (the checks skip it),
// a consignee without re-dispatch (no check reads it) and a state registration whose CR LF pair
// a filtered character splits (the filter closes the pair up before the line breaks go; a field
// validator would filter it only after). A stored row emptied, each of its columns 0 to 9
// holding characters the filter removes (and, cleaned, nothing that makes the row occupied),
// and the fourteen parameters each with such characters in their value: every one comes back
// cleaned, the row's invoice is deleted by its cleaned id, and no command carries a filtered
// character.
TEST_F(Registration, StepOneCleansARowSentBackEmptyAndTheFourteenParameters) {
  Declaration d(db_);
  ASSERT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
  const std::string request = toText(d["IOvntSolicit_Embarque_Container_ID"]);
  SafeArray& m = d.invoices();
  const std::string invoice = toText(m(0, 1)), document = toText(m(10, 0));
  ASSERT_GT(toNumber(Variant(invoice)), 0);

  struct Cell {
    std::int32_t column;
    std::string sent, cleaned;
  } cells[] = {{0, "(" + invoice + ")", invoice},
               {1, "<'>", ""},
               {2, "( )", " "},
               {3, " ; ", "  "},
               {4, "%&", ""},
               {5, "\"\"", ""},
               {6, "+0", "0"},
               {7, "0&", "0"},
               {8, "<0>", "0"},
               {9, "'0'", "0"}};
  for (const Cell& c : cells) m(c.column, 1) = Variant(c.sent);
  struct Parameter {
    const char* name;
    std::string sent, cleaned;
  } parameters[] = {{"IOvntSolicit_Embarque_Container_ID", "<" + request + ">", request},
                    {"INvntAgendamento_Frac_ID", "()", ""},
                    {"INvntOrdem_Servico_ID", "(1)", "1"},
                    {"INvntBooking_ID", "'1'", "1"},
                    {"INvntNum_Container", "MSCU;1234566", "MSCU1234566"},
                    {"INvntFlag_Redespachar", "%N%", "N"},
                    {"INvntCONSIGNATARIO_ID", "<4>", "4"},
                    {"INvntEND_CONSIGNATARIO_ID", "4&", "4"},
                    {"INvntEmbarcador_ID", "1\"", "1"},
                    {"INvntEND_EMBARCADOR_ID", "+1", "1"},
                    {"INvntDestinatario_id", "2+", "2"},
                    {"INvntEND_DESTINATARIO_ID", "2;", "2"},
                    // Filtered before the line breaks go: the CR LF pair closes up first.
                    {"INvntIE_Emb", "1100424\r%\n90114", "110042490114"},
                    {"INvntIE_Dest", "<0539\r+\n12345>", "053912345"}};
  for (const Parameter& p : parameters) d[p.name] = Variant(p.sent);

  db_.clearTrace();
  ASSERT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
  const SafeArray& back = d.invoices();
  for (const Cell& c : cells)
    EXPECT_EQ(back(c.column, 1), Variant(c.cleaned)) << "column " << c.column;
  for (const Parameter& p : parameters) EXPECT_EQ(d[p.name], Variant(p.cleaned)) << p.name;

  const std::vector<std::string> trace = db_.trace();  // the call's commands
  EXPECT_NE(std::find(trace.begin(), trace.end(), "EXEC SP_512_EXC_NF_PA " + invoice + ", 7"),
            trace.end());
  EXPECT_EQ(countOf(db_, "NOTA_FISCAL WHERE NOTA_FISCAL_ID = " + invoice), 0);
  const std::string sent = "EXEC SP_512_ALT_NF_DEST_PA " + document +
                           ", 2, 1, 1, 'N', 4, 4, '053912345', '110042490114', 7, null, null ";
  EXPECT_NE(std::find(trace.begin(), trace.end(), sent), trace.end()) << sent;
  for (const std::string& command : trace)
    EXPECT_EQ(command.find_first_of("<>();%&+\""), std::string::npos) << command;
}

// An unexpected error ends in the method's trap: result 10, its failure text, the detail for
// user 1 only.
TEST_F(Registration, AnUnexpectedErrorEndsInTheTrap) {
  const std::string text =
      "Problema na Gravação da Nf de Destinatário. Contacte o Administrador do Sistema.";
  for (int user : {7, 1}) {
    SCOPED_TRACE(user);
    Database db;
    Declaration d(db, Variant(user));
    d.invoices()(3, 0) = Variant(SafeArray({{0, 1}}));  // an array where a text belongs
    EXPECT_EQ(d.run(), Variant(std::int16_t{10}));
    const std::string msg = toText(d["outvntMsg_Ret"]);
    if (user == 1)
      EXPECT_TRUE(msg.starts_with(text + " - k512NFPA.gGrava_NF_PA -(")) << msg;
    else
      EXPECT_EQ(msg, text);
    EXPECT_EQ(db.logRows().rows.size(), 1u);
  }
}

// A new row linked to the request keeps its vehicles in column 13, so that the same matrix
// sent again still carries them when the proposal asks for vehicles.
TEST_F(Registration, TheVehiclesStayInTheMatrixForTheNextSave) {
  db_.exec("UPDATE PROPOSTA_COMERCIAL SET FLAG_VEIC = 'S' WHERE PROPOSTA_COMERCIAL_ID = 1;");
  Declaration d(db_);
  SafeArray& m = d.invoices();
  for (std::int32_t r = 0; r <= 2; ++r)
    m(13, r) = Variant(test::matrixOf(4, {{Variant(), "FIAT", "CM-" + std::to_string(r),
                                           "9BWZZZ377VT00425" + std::to_string(r)}}));
  ASSERT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
  for (std::int32_t r = 0; r <= 2; ++r) EXPECT_TRUE(m(13, r).isArray()) << r;
  EXPECT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
}

// A new row linked to the request receives the link's id in column 13 where the column holds no
// vehicle item matrix (rows 0 and 2 of the sample); row 1 keeps its vehicles there, with the new
// vehicle's id. Sent again, the rows are altered and nothing more is linked.
TEST_F(Registration, ColumnThirteenReceivesTheLinkUnlessItHoldsVehicles) {
  Declaration d(db_);
  ASSERT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
  SafeArray& m = d.invoices();
  for (std::int32_t r = 0; r <= 2; ++r) {
    SCOPED_TRACE(r);
    const auto link = db_.query(
        "SELECT DOCTO_TRANSP_SOLICIT_CONTAINER_ID FROM DOCTO_TRANSP_SOLICIT_CONTAINER WHERE "
        "DOCTO_TRANSPORTE_ID = " +
        toText(m(10, r)));
    ASSERT_EQ(link.rows.size(), 1u);
    if (r == 1) {
      ASSERT_TRUE(m(13, r).isArray());
      EXPECT_GT(toNumber(m(13, r).array()(0, 0)), 0);
    } else {
      ASSERT_FALSE(m(13, r).isArray());
      EXPECT_EQ(toNumber(m(13, r)), toNumber(link.rows[0][0]));
    }
  }
  const long links = countOf(db_, "DOCTO_TRANSP_SOLICIT_CONTAINER");
  const std::string stored = db_.rowCounts();
  ASSERT_EQ(d.run(), Variant(std::int16_t{0})) << toText(d["outvntMsg_Ret"]);
  EXPECT_EQ(countOf(db_, "DOCTO_TRANSP_SOLICIT_CONTAINER"), links);
  EXPECT_EQ(db_.rowCounts(), stored);  // every table, the re-send stores nothing new
  EXPECT_TRUE(m(13, 1).isArray());
}

}  // namespace
}  // namespace nfpa
