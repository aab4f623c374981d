// A registration in which no two ids are alike: a shipper, a recipient and a consignee each
// with an address of its own, a booking, its proposal, service order and voyage, a container
// type and an NCM code, every one under a number no other shares. The demo data reuses the
// same few ids (shipper 1 at address 1, booking 1 under proposal 1 on voyage 1), which would
// hide an id passed where another belongs; here the exact commands of the whole call show
// where each one went.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "checkdigit/check_digit.h"
#include "support/fixture.h"
#include "support/method_call.h"

namespace nfpa {
namespace {

using test::Database;
using test::MethodCall;

// Copies the rows of `table` whose `key` is `from` under `to`, with `changes` (column, SQL
// value) applied.
void copyRows(Database& db, const std::string& table, const std::string& key, int from, int to,
              const std::vector<std::pair<std::string, std::string>>& changes = {}) {
  db.exec("CREATE TEMP TABLE COPIED AS SELECT * FROM " + table + " WHERE " + key + " = " +
          std::to_string(from));
  std::string update = "UPDATE COPIED SET " + key + " = " + std::to_string(to);
  for (const auto& [column, value] : changes) update += ", " + column + " = " + value;
  db.exec(update);
  db.exec("INSERT INTO " + table + " SELECT * FROM COPIED");
  db.exec("DROP TABLE COPIED");
}

// The demo's booking 1 world again under ids of its own.
void distinctWorld(Database& db) {
  copyRows(db, "PESSOA", "PESSOA_ID", 1, 31);  // shipper
  copyRows(db, "ENDERECO_PESSOA", "ENDERECO_PESSOA_ID", 1, 37, {{"PESSOA_ID", "31"}});
  copyRows(db, "PESSOA", "PESSOA_ID", 2, 41);  // recipient
  copyRows(db, "ENDERECO_PESSOA", "ENDERECO_PESSOA_ID", 2, 43, {{"PESSOA_ID", "41"}});
  copyRows(db, "PESSOA", "PESSOA_ID", 4, 47);  // consignee
  copyRows(db, "ENDERECO_PESSOA", "ENDERECO_PESSOA_ID", 4, 53, {{"PESSOA_ID", "47"}});
  copyRows(db, "PROPOSTA_COMERCIAL", "PROPOSTA_COMERCIAL_ID", 1, 59,
           {{"CLIENTE_ID", "31"}, {"END_CLIENTE_ID", "37"}});
  copyRows(
      db, "PROPOSTA_DESTINATARIO", "PROPOSTA_DESTINATARIO_ID", 1, 83,
      {{"PROPOSTA_COMERCIAL_ID", "59"}, {"DESTINATARIO_ID", "41"}, {"END_DESTINATARIO_ID", "43"}});
  copyRows(db, "VIAGEM_NAVIO", "VIAGEM_NAVIO_ID", 1, 61);
  copyRows(db, "BOOKING", "BOOKING_ID", 1, 67,
           {{"NUM_BOOKING", "'BK0000067'"},
            {"PROPOSTA_COMERCIAL_ID", "59"},
            {"VIAGEM_NAVIO_ID", "61"},
            {"EMBARCADOR_ID", "31"},
            {"END_EMBARCADOR_ID", "37"}});
  copyRows(db, "BOOKING_PORTO_FINAL", "BOOKING_ID", 1, 67);
  copyRows(db, "ORDEM_SERVICO", "ORDEM_SERVICO_ID", 1, 71, {{"BOOKING_ID", "67"}});
  copyRows(db, "TAB_TIPO_CONTAINER", "TAB_TIPO_CONTAINER_ID", 1, 73);
  copyRows(db, "NCM", "NCM_ID", 1, 79, {{"COD_NCM", "'8479'"}});
  // New containers and documents then get ids of their own too (91, and 21 on), apart from the
  // new request's (3) and invoices' (6 on).
  copyRows(db, "CONTAINER", "CONTAINER_ID", 1, 90, {{"NUM_CONTAINER", "'XXXX0000090'"}});
  copyRows(db, "DOCTO_TRANSPORTE", "DOCTO_TRANSPORTE_ID", 1, 20);
  // A server's identity columns count on from their own sequence, not from the largest id
  // stored: bring them past the rows copied with ids of their own, as the embedded engine is.
  if (db.onServer()) db.query("SELECT nfpa_reset_identities()");
}

TEST(RegistrationWiring, EveryIdGoesWhereItBelongs) {
  checkdigit::registerClass();
  test::DecimalSeparator comma(',');
  Database db;
  distinctWorld(db);

  // Two invoices: the first with two goods items, the second with a vehicle and its NCM alone.
  const Variant none;
  SafeArray items = test::matrixOf(
      6,
      {{none, Variant("BLOCO"), Variant("8479"), Variant("UN"), Variant("2"), Variant("79")},
       {none, Variant("CABECOTE"), Variant("8479"), Variant("PC"), Variant("3"), Variant("79")}});
  SafeArray vehicles =
      test::matrixOf(4, {{none, Variant("FIAT"), Variant("CM-9"), Variant("9BWZZZ377VT004299")}});
  SafeArray invoices = test::matrixOf(
      15, {{none, Variant("NF-9101"), Variant("1"), Variant("Motores"), Variant("8479"),
            Variant("1200,5"), Variant("2,5"), Variant("5000"), Variant("4000"), Variant("10"),
            none, Variant("S"), Variant(items), none, Variant("79")},
           {none, Variant("NF-9102"), Variant("2"), Variant("Carros"), Variant("8479"),
            Variant("900"), Variant("3,5"), Variant("7000"), Variant("6500"), Variant("20"), none,
            Variant("S"), none, Variant(vehicles), Variant("79")}});

  MethodCall call("gGrava_NF_PA", db);
  const std::vector<std::pair<std::string, Variant>> inputs = {
      {"IOvntSolicit_Embarque_Container_ID", Variant("")},
      {"INvntAgendamento_Frac_ID", Variant("")},
      {"INvntOrdem_Servico_ID", Variant("71")},
      {"INvntBooking_ID", Variant("67")},
      {"INvntVIAGEM_NAVIO_ID", Variant("61")},
      {"INvntNum_Container", Variant("MSCU1234566")},
      {"INvntTab_Tipo_Container_ID", Variant("73")},
      {"INvntTara", Variant("2200,5")},
      {"INvntLacre1", Variant("CM9000001")},
      {"INvntLacre2", Variant("RF9000002")},
      {"INvntLacre3", Variant("MS9000003")},
      {"INvntFlag_Redespachar", Variant("S")},
      {"INvntCONSIGNATARIO_ID", Variant("47")},
      {"INvntEND_CONSIGNATARIO_ID", Variant("53")},
      {"INvntEmbarcador_ID", Variant("31")},
      {"INvntEND_EMBARCADOR_ID", Variant("37")},
      {"INvntIE_Emb", Variant("110042490114")},
      {"INvntFlag_Novo_Emb", Variant("N")},
      {"INvntDestinatario_id", Variant("41")},
      {"INvntEND_DESTINATARIO_ID", Variant("43")},
      {"INvntIE_Dest", Variant("053912345")},
      {"INvntFlag_Novo_Dest", Variant("N")},
      {"mtzNotas_Fiscais", Variant(invoices)},
  };
  for (const auto& [name, value] : inputs) call[name] = value;
  db.clearTrace();
  ASSERT_EQ(call.run(), Variant(std::int16_t{0})) << toText(call["outvntMsg_Ret"]);
  // The new request is 3, its container 91, the documents 21 and 22, the invoices 6 and 7.
  const std::vector<std::string> inserted = {
      "SELECT TAB_PARAMETRO_SISTEMA.parametro  From TAB_PARAMETRO_SISTEMA Where "
      "TAB_PARAMETRO_SISTEMA.TAB_PARAMETRO_SISTEMA_ID = 2112",
      "SELECT TAB_PARAMETRO_SISTEMA.parametro  From TAB_PARAMETRO_SISTEMA Where "
      "TAB_PARAMETRO_SISTEMA.TAB_PARAMETRO_SISTEMA_ID = 23023",
      "EXEC SP_512_CON_PROP_PA 67",
      "EXECUTE SP_512_CONSISTE_LISTA_DEST_PROP_PA 67,41,43",
      " EXECUTE SP_512_BUSCA_FLAG_PTO_FINAL_PA 67, 7",
      "EXEC SP_512_DUP_SOLICIT8 61,'MSCU1234566','73',null, null ",
      "EXEC SP_512_GRA_CONTAINER4 73, 'MSCU1234566', 2200.5, 7",
      "EXECUTE SP_512_CONSIST_BOOK_CNTR_PA null, 67, 91, 71 ",
      "EXECUTE SP_512_INC_SEC_NF_PA 67, 71, 61, 91, 2200.5, 'CM9000001', 'RF9000002', 'MS9000003', "
      "7",
      "EXEC SP_512_INC_NF_DEST_PA 43, 37, 67, 'S', 47, 53, '053912345', '110042490114', 7, null, "
      "null ",
      "EXEC SP_512_INC_NOTA_FISCAL_PA 21, 'NF-9101', 10, 1200.5, '1', null, null, 4000, 5000, 2.5, "
      "'Motores', 7, 1, 67 ",
      "EXECUTE SP_512_INC_ITEM_NF_PA1 6, 'BLOCO', 79, 'UN', 2, 7",
      "EXECUTE SP_512_INC_ITEM_NF_PA1 6, 'CABECOTE', 79, 'PC', 3, 7",
      "EXEC SP_512_INC_DOCTO_SOL_CONT_PA   21, 3, 7",
      "EXEC SP_512_ALT_VAL_NF_DEST_PA 21, 7",
      "EXEC SP_512_INC_NF_DEST_PA 43, 37, 67, 'S', 47, 53, '053912345', '110042490114', 7, null, "
      "null ",
      "EXEC SP_512_INC_NOTA_FISCAL_PA 22, 'NF-9102', 20, 900, '2', null, null, 6500, 7000, 3.5, "
      "'Carros', 7, 1, 67 ",
      "EXECUTE SP_512_INC_ITEM_NF_PA1 7, null, 79, null, null, 7",
      "EXECUTE SP_512_INC_ITEM_NF_VEIC_PA 7, 'FIAT', 'CM-9', '9BWZZZ377VT004299', 7",
      "EXEC SP_512_INC_DOCTO_SOL_CONT_PA   22, 3, 7",
      "EXEC SP_512_ALT_VAL_NF_DEST_PA 22, 7",
      "EXEC SP_512_ATU_CONSIG_NF_PA 3, 47, 53, 'S', null ",
      "EXEC SP_512_ATU_STATUS_NF_PA 3, null "};
  EXPECT_EQ(db.trace(), inserted);

  // The same declaration sent again as it came back, one item changed: an update.
  call["mtzNotas_Fiscais"].array()(12, 0).array()(1, 1) = Variant("CABECOTE II");
  db.clearTrace();
  ASSERT_EQ(call.run(), Variant(std::int16_t{0})) << toText(call["outvntMsg_Ret"]);
  // The goods items are 7 and 8, the vehicle 10. The second invoice, which has an NCM and no
  // item matrix, sends its NCM-only item again on every save (the procedure keeps the one item
  // 9).
  const std::vector<std::string> altered = {
      "SELECT TAB_PARAMETRO_SISTEMA.parametro  From TAB_PARAMETRO_SISTEMA Where "
      "TAB_PARAMETRO_SISTEMA.TAB_PARAMETRO_SISTEMA_ID = 2112",
      "SELECT TAB_PARAMETRO_SISTEMA.parametro  From TAB_PARAMETRO_SISTEMA Where "
      "TAB_PARAMETRO_SISTEMA.TAB_PARAMETRO_SISTEMA_ID = 23023",
      "EXEC SP_512_CON_PROP_PA 67",
      "EXECUTE SP_512_CONSISTE_LISTA_DEST_PROP_PA 67,41,43",
      " EXECUTE SP_512_BUSCA_FLAG_PTO_FINAL_PA 67, 7",
      "EXECUTE SP_512_CONSISTE_NF_PA 3, 31, 37, 41, 43, '110042490114', '053912345', "
      "'NF-9101,NF-9102', '6,7' ",
      "EXEC SP_512_DUP_SOLICIT8 61,'MSCU1234566','73',3, null ",
      "EXEC SP_512_GRA_CONTAINER4 73, 'MSCU1234566', 2200.5, 7",
      "EXECUTE SP_512_CONSIST_BOOK_CNTR_PA 3, 67, 91, 71 ",
      "EXECUTE SP_512_VER_CTAC_EMITIDO_PA 3, 67",
      "EXECUTE SP_512_ALT_SEC_NF_PA 3, 91, 2200.5, 'CM9000001', 'RF9000002', 'MS9000003', 7",
      "EXEC SP_512_ALT_NF_DEST_PA 21, 43, 37, 67, 'S', 47, 53, '053912345', '110042490114', 7, "
      "null, null ",
      "EXEC SP_512_ALT_NOTA_FISCAL_PA 6, 21, 'NF-9101', 10, 1200.5, '1', null, null, 4000, 5000, "
      "2.5, 'Motores', 7,  1, 67 ",
      "EXECUTE SP_512_ALT_ITEM_NF_PA1 7, 'BLOCO', 79, 'UN', 2, 7",
      "EXECUTE SP_512_ALT_ITEM_NF_PA1 8, 'CABECOTE II', 79, 'PC', 3, 7",
      "EXEC SP_512_ALT_VAL_NF_DEST_PA 21, 7",
      "EXEC SP_512_ALT_NF_DEST_PA 22, 43, 37, 67, 'S', 47, 53, '053912345', '110042490114', 7, "
      "null, null ",
      "EXEC SP_512_ALT_NOTA_FISCAL_PA 7, 22, 'NF-9102', 20, 900, '2', null, null, 6500, 7000, 3.5, "
      "'Carros', 7,  1, 67 ",
      "EXECUTE SP_512_INC_ITEM_NF_PA1 7, null, 79, null, null, 7",
      "EXECUTE SP_512_ALT_ITEM_NF_VEIC_PA 10, 'FIAT', 'CM-9', '9BWZZZ377VT004299', 7",
      "EXEC SP_512_ALT_VAL_NF_DEST_PA 22, 7",
      "EXEC SP_512_ATU_CONSIG_NF_PA 3, 47, 53, 'S', null ",
      "EXEC SP_512_ATU_STATUS_NF_PA 3, null "};
  EXPECT_EQ(db.trace(), altered);
}

}  // namespace
}  // namespace nfpa
