// Wiring of the reading wrappers: each is called with arguments that are all distinct and
// answered by a body whose values are all distinct, so that two swapped arguments show in the
// command text and two swapped columns show in the out-values. Each test also checks the
// option set the wrapper opened its result set with.
#include <gtest/gtest.h>

#include "db/parameters.h"
#include "db/procedure.h"
#include "queries/invoice_query.h"
#include "queries/pair_list.h"
#include "queries/shipper_address.h"
#include "support/case_names.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::Database;
using test::Distinct;
using test::reading;
using test::RoutineCall;
using test::valueOf;

// The answer's rows as the (column, row) array an all-rows wrapper hands out.
Variant asArray(const drivers::ResultSet& answer) {
  // Cell (c, r) takes answer.rows[r][c], which is the column-then-row layout that the all-rows
  // wrappers return. For example, two rows of three columns give bounds 0..2 and 0..1.
  SafeArray a = SafeArray::zeroBased({static_cast<std::int32_t>(answer.columns.size()),
                                      static_cast<std::int32_t>(answer.rows.size())});
  for (std::size_t r = 0; r < answer.rows.size(); ++r)
    for (std::size_t c = 0; c < answer.columns.size(); ++c)
      a(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r)) = answer.rows[r][c];
  return Variant(std::move(a));
}

// The 12 given to RoutineCall is sent as the second argument after request 11, and the command
// text begins with a blank.
TEST(ReadingWiring, FinalPortFlag) {
  Database db;
  auto answer = db.answerDistinct("SP_512_BUSCA_FLAG_PTO_FINAL_PA", {{"FLAG_PORTO"}});
  RoutineCall call(db, Variant(12));
  Variant flag;
  ASSERT_TRUE(mNFPA::mBusca_PORTO_FINAL(Variant(11), call.ctx, flag, call.msg));
  EXPECT_EQ(db.openings(),
            std::vector<Opening>{reading(" EXECUTE SP_512_BUSCA_FLAG_PTO_FINAL_PA 11, 12")});
  EXPECT_EQ(flag, valueOf(answer, "FLAG_PORTO"));
}

// The person type chooses the tax-number and registration columns: both ways.
class ShipperOfABooking : public testing::TestWithParam<const char*> {};

TEST_P(ShipperOfABooking, Columns) {
  const char* type = GetParam();
  Database db;
  // The person-type column is pinned to the test parameter, while every other column gets a
  // distinct value from the fixture.
  auto answer = db.answerDistinct("SP_512_CON_END_EMB_PA", {{"nome"},
                                                            {"indicativo_pf_pj", type},
                                                            {"pf_cpf"},
                                                            {"pf_rg"},
                                                            {"pj_cgc"},
                                                            {"pj_inscr_estadual"},
                                                            {"endereco"},
                                                            {"municipio"},
                                                            {"uf"},
                                                            {"ENDERECO_PESSOA_ID"},
                                                            {"PESSOA_ID"},
                                                            {"QUANT_NF_EDI"}});
  RoutineCall call(db);
  Variant addressId, personId, name, personType, cpfCnpj, ieRg, address, municipality, state,
      ediCount;
  // Each field of ShipperAddress refers to a local Variant, and the wrapper writes its results
  // through those fields.
  mNFPA::ShipperAddress out{.addressId = addressId,
                            .personId = personId,
                            .name = name,
                            .personType = personType,
                            .cpfCnpj = cpfCnpj,
                            .ieRg = ieRg,
                            .address = address,
                            .municipality = municipality,
                            .state = state,
                            .ediCount = ediCount};
  ASSERT_TRUE(mNFPA::mConsulta_End_Pessoa_CTNR_Emb(call.ctx, Variant(11), out, call.msg));
  EXPECT_EQ(db.openings(), std::vector<Opening>{reading("EXEC SP_512_CON_END_EMB_PA 11 ")});
  // Only 'PF' selects the pf_ columns, so for 'PJ' the assertions expect the pj_ values.
  const bool natural = std::string(type) == "'PF'";
  EXPECT_EQ(name, valueOf(answer, "nome"));
  EXPECT_EQ(personType, valueOf(answer, "indicativo_pf_pj"));
  EXPECT_EQ(cpfCnpj, valueOf(answer, natural ? "pf_cpf" : "pj_cgc"));
  EXPECT_EQ(ieRg, valueOf(answer, natural ? "pf_rg" : "pj_inscr_estadual"));
  EXPECT_EQ(address, valueOf(answer, "endereco"));
  EXPECT_EQ(municipality, valueOf(answer, "municipio"));
  EXPECT_EQ(state, valueOf(answer, "uf"));
  EXPECT_EQ(addressId, valueOf(answer, "ENDERECO_PESSOA_ID"));
  EXPECT_EQ(personId, valueOf(answer, "PESSOA_ID"));
  EXPECT_EQ(ediCount, valueOf(answer, "QUANT_NF_EDI"));
}

INSTANTIATE_TEST_SUITE_P(ReadingWiring, ShipperOfABooking, testing::Values("'PF'", "'PJ'"),
                         test::namedBy([](const char* type) { return type; }));

TEST(ReadingWiring, PairList) {
  Database db;
  // Two rows with distinct values let the array comparison catch swapped rows as well as swapped
  // columns.
  auto answer = db.answerDistinct("SP_512_CON_EMB_DEST_PA",
                                  {{"remetente_id"}, {"end_remetente_id"}, {"destinatario_id"}},
                                  /*rows=*/2);
  RoutineCall call(db);
  Variant pairs;
  ASSERT_TRUE(
      mNFPA::mConsulta_Lista_Emb_Dest_PA(call.ctx, Variant(11), Variant(12), pairs, call.msg));
  // Only request 11 is sent, followed by ten nulls. The second argument, 12, does not appear in
  // the command.
  EXPECT_EQ(db.openings(),
            std::vector<Opening>{reading("EXECUTE SP_512_CON_EMB_DEST_PA 11, null, null, null, "
                                         "null, null, null, null, null, null, null")});
  EXPECT_EQ(pairs, asArray(answer));
}

TEST(ReadingWiring, RequestHead) {
  Database db;
  auto answer = db.answerDistinct("SP_512_CON_SEC_PA", {{"ordem_servico_id"},
                                                        {"num_os"},
                                                        {"booking_id"},
                                                        {"num_booking"},
                                                        {"viagem_navio_id"},
                                                        {"desc_viagem_navio"},
                                                        {"container_id"},
                                                        {"num_container"},
                                                        {"tab_tipo_container_id"},
                                                        {"tara"},
                                                        {"num_lacre_cia_maritima"},
                                                        {"num_lacre_receita_federal"},
                                                        {"num_lacre_min_saude"},
                                                        {"flag_veic"}});
  RoutineCall call(db);
  // out[i] is bound to the i-th field, in the same order as the columns, so the loop below can
  // compare them by index.
  Variant out[14];
  mNFPA::RequestData request{.serviceOrderId = out[0],
                             .serviceOrderNumber = out[1],
                             .bookingId = out[2],
                             .bookingNumber = out[3],
                             .voyageId = out[4],
                             .voyageDescription = out[5],
                             .containerId = out[6],
                             .containerNumber = out[7],
                             .containerType = out[8],
                             .tare = out[9],
                             .seal1 = out[10],
                             .seal2 = out[11],
                             .seal3 = out[12],
                             .vehicleFlag = out[13]};
  // Here too the second argument, 12, is not part of the command.
  ASSERT_TRUE(mNFPA::mConsulta_SEC_PA(call.ctx, Variant(11), Variant(12), request, call.msg));
  EXPECT_EQ(db.openings(), std::vector<Opening>{reading("EXECUTE SP_512_CON_SEC_PA 11")});
  // RequestData lists its out-values in the procedure's column order.
  for (std::size_t c = 0; c < answer.columns.size(); ++c)
    EXPECT_EQ(out[c], answer.rows[0][c]) << answer.columns[c];
}

TEST(ReadingWiring, PartiesOfARequest) {
  Database db;
  // The list comes to 24 columns. It starts with the redispatch flag; the consignee adds an id, an
  // address id and five fields, and the shipper and recipient each add an id, an address id, a
  // state registration and five fields.
  std::vector<Database::Column> columns{{"flag_redespachar"}};
  for (const char* party : {"consig_", "remet_", "dest_"}) {
    const std::string p = party;
    if (p == "consig_") {
      columns.push_back({"consignatario_id"});
      columns.push_back({"end_consignatario_id"});
    } else {
      const std::string role = p == "remet_" ? "remetente" : "destinatario";
      columns.push_back({role + "_id"});
      columns.push_back({"end_" + role + "_id"});
      columns.push_back({p + "pj_inscr_estadual"});
    }
    for (const char* field : {"nome", "indicativo_pf_pj", "cpf_cnpj", "endereco", "municipio"})
      columns.push_back({p + field});
  }
  auto answer = db.answerDistinct("SP_512_CON_EMB_DEST_PA", columns);

  struct Party {
    Variant id, addressId, ie, name, type, cpfCnpj, address, municipality;
    // Passing an empty OptionalOut for the consignee means the wrapper has nowhere to write its
    // registration, so consignee.ie keeps "untouched".
    mNFPA::PartyData data(bool withIe) {
      return {.id = id,
              .addressId = addressId,
              .stateRegistration = withIe ? mNFPA::OptionalOut(ie) : mNFPA::OptionalOut(),
              .name = name,
              .type = type,
              .cpfCnpj = cpfCnpj,
              .address = address,
              .municipality = municipality};
    }
  } consignee, shipper, recipient;
  // Numbers and texts come from one counter. request is 11, scheduling 12, the flag 'T13', the
  // party ids and address ids 14 to 19 in the order consignee, shipper, recipient, and the shipper
  // and recipient registrations 'T20' and 'T21'.
  Distinct d;
  const Variant request = d.number(), scheduling = d.number(), flag = d.text();
  for (Party* p : {&consignee, &shipper, &recipient}) {
    p->id = d.number();
    p->addressId = d.number();
  }
  shipper.ie = d.text();
  recipient.ie = d.text();
  consignee.ie = Variant("untouched");

  RoutineCall call(db);
  Variant redispatch;
  mNFPA::RequestParties parties{.redispatchFlag = redispatch,
                                .consignee = consignee.data(false),
                                .shipper = shipper.data(true),
                                .recipient = recipient.data(true)};
  ASSERT_TRUE(mNFPA::mConsulta_Emb_Dest_PA(call.ctx, request, scheduling, flag, parties, call.msg));
  // Tracing those values gives the argument order. It is request, then the consignee's id and
  // address id, then the shipper's id, address id and registration, then the recipient's id,
  // address id and registration, and finally scheduling and flag.
  EXPECT_EQ(db.openings(),
            std::vector<Opening>{reading("EXECUTE SP_512_CON_EMB_DEST_PA 11, 14, 15, 16, 17, "
                                         "'T20', 18, 19, 'T21', 12, 'T13'")});
  EXPECT_EQ(redispatch, valueOf(answer, "flag_redespachar"));
  // The ids that were sent as inputs are then overwritten with the answer's values, so these
  // fields serve as both inputs and outputs.
  EXPECT_EQ(consignee.id, valueOf(answer, "consignatario_id"));
  EXPECT_EQ(consignee.addressId, valueOf(answer, "end_consignatario_id"));
  EXPECT_EQ(consignee.ie, Variant("untouched"));
  EXPECT_EQ(shipper.id, valueOf(answer, "remetente_id"));
  EXPECT_EQ(shipper.addressId, valueOf(answer, "end_remetente_id"));
  EXPECT_EQ(shipper.ie, valueOf(answer, "remet_pj_inscr_estadual"));
  EXPECT_EQ(recipient.id, valueOf(answer, "destinatario_id"));
  EXPECT_EQ(recipient.addressId, valueOf(answer, "end_destinatario_id"));
  EXPECT_EQ(recipient.ie, valueOf(answer, "dest_pj_inscr_estadual"));
  for (auto [party, p] : {std::pair{&consignee, "consig_"}, std::pair{&shipper, "remet_"},
                          std::pair{&recipient, "dest_"}}) {
    const std::string prefix = p;
    EXPECT_EQ(party->name, valueOf(answer, prefix + "nome")) << prefix;
    EXPECT_EQ(party->type, valueOf(answer, prefix + "indicativo_pf_pj")) << prefix;
    EXPECT_EQ(party->cpfCnpj, valueOf(answer, prefix + "cpf_cnpj")) << prefix;
    EXPECT_EQ(party->address, valueOf(answer, prefix + "endereco")) << prefix;
    EXPECT_EQ(party->municipality, valueOf(answer, prefix + "municipio")) << prefix;
  }
}

TEST(ReadingWiring, EdiFlag) {
  Database db;
  auto answer = db.answerDistinct("SP_512_CON_FLAG_NF_EDI_PA", {{"flag_edi"}});
  RoutineCall call(db);
  Variant flag;
  // The text argument is sent quoted, and the command ends with a blank.
  ASSERT_TRUE(
      mNFPA::mConsulta_Flag_NF_EDI_PA(call.ctx, Variant(11), Variant("T12"), flag, call.msg));
  EXPECT_EQ(db.openings(),
            std::vector<Opening>{reading("EXECUTE SP_512_CON_FLAG_NF_EDI_PA 11, 'T12' ")});
  EXPECT_EQ(flag, valueOf(answer, "flag_edi"));
}

// Each case pairs a procedure name and its column list with the wrapper under test. Every wrapper
// takes the context and an id and fills an items array and a message.
struct ItemsCase {
  const char* procedure;
  bool (*wrapper)(const Context&, const Variant&, Variant&, Variant&);
  std::vector<Database::Column> columns;
};

std::vector<ItemsCase> itemsCases() {
  return {
      {"SP_512_CON_ITEM_NF_PA",
       mNFPA::mConsulta_Item_NF_PA,
       {{"item_nota_fiscal_id"},
        {"desc_item"},
        {"cod_ncm"},
        {"unidade"},
        {"quantidade"},
        {"ncm_id"}}},
      {"SP_512_CON_ITEM_NF_VEIC_PA",
       mNFPA::mConsulta_Item_NF_Veic_PA,
       {{"item_nota_fiscal_id"}, {"marca"}, {"contramarca"}, {"chassis"}}},
  };
}

class GoodsAndVehicleItems : public testing::TestWithParam<ItemsCase> {};

TEST_P(GoodsAndVehicleItems, CommandAndRows) {
  const ItemsCase& c = GetParam();
  Database db;
  auto answer = db.answerDistinct(c.procedure, c.columns, /*rows=*/2);
  RoutineCall call(db);
  Variant items;
  // The id 11 is the only argument sent. The items come back as the whole answer in
  // column-then-row layout.
  ASSERT_TRUE(c.wrapper(call.ctx, Variant(11), items, call.msg));
  EXPECT_EQ(db.openings(),
            std::vector<Opening>{reading("EXECUTE " + std::string(c.procedure) + " 11")});
  EXPECT_EQ(items, asArray(answer));
}

INSTANTIATE_TEST_SUITE_P(ReadingWiring, GoodsAndVehicleItems, testing::ValuesIn(itemsCases()),
                         test::namedBy([](const ItemsCase& c) { return c.procedure; }));

TEST(ReadingWiring, InvoicesOfAPair) {
  Database db;
  std::vector<Database::Column> columns;
  for (int c = 0; c < 15; ++c) columns.push_back({"c" + std::to_string(c)});
  auto answer = db.answerDistinct("SP_512_CON_NF_EMB_DEST_PA", columns, /*rows=*/2);
  // The item answers have a single row, so each invoice receives the same goods and vehicle
  // arrays.
  auto goods =
      db.answerDistinct("SP_512_CON_ITEM_NF_PA", {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}});
  auto vehicles = db.answerDistinct("SP_512_CON_ITEM_NF_VEIC_PA", {{"a"}, {"b"}, {"c"}});
  RoutineCall call(db);
  Variant invoices;
  // Of the pair fields, all six are sent after request 11. The second argument, 12, is not.
  ASSERT_TRUE(mNFPA::mConsulta_NF_Emb_Dest_PA(call.ctx, Variant(11), Variant(12),
                                              {.shipperId = Variant(13),
                                               .shipperAddressId = Variant(14),
                                               .shipperStateRegistration = Variant("T15"),
                                               .recipientId = Variant(16),
                                               .recipientAddressId = Variant(17),
                                               .recipientStateRegistration = Variant("T18")},
                                              invoices, call.msg))
      << toText(call.msg);
  std::vector<Opening> expected{
      reading("EXECUTE SP_512_CON_NF_EMB_DEST_PA 11, 13, 14, 'T15', 16, 17, 'T18'")};
  // Each invoice row triggers one goods query and then one vehicle query, using that row's id 1000
  // or 2000, in row order.
  for (const char* id : {"1000", "2000"}) {
    expected.push_back(reading(std::string("EXECUTE SP_512_CON_ITEM_NF_PA ") + id));
    expected.push_back(reading(std::string("EXECUTE SP_512_CON_ITEM_NF_VEIC_PA ") + id));
  }
  // The first opening reads the minimum-rows parameter: a direct SELECT, not a wrapper.
  ASSERT_EQ(db.openings().size(), expected.size() + 1);
  EXPECT_EQ(std::vector<Opening>(db.openings().begin() + 1, db.openings().end()), expected);

  const SafeArray& m = invoices.array();
  // The array has 15 columns and ten rows, even though only two invoices were answered. Only rows
  // 0 and 1 are checked.
  ASSERT_EQ(m.bounds(), (std::vector<SafeArray::Bound>{{0, 14}, {0, 9}}));
  for (std::int32_t r = 0; r < 2; ++r) {
    for (std::int32_t c = 0; c <= 14; ++c) {
      // Columns 12 and 13 do not hold the procedure's values; each holds a nested array of that
      // invoice's goods or vehicle items.
      if (c == 12 || c == 13) continue;
      EXPECT_EQ(m(c, r), answer.rows[r][c]) << c << "," << r;
    }
    EXPECT_EQ(m(12, r), asArray(goods)) << r;
    EXPECT_EQ(m(13, r), asArray(vehicles)) << r;
  }
}

TEST(ReadingWiring, CtacIssued) {
  Database db;
  // Pinning retorno to "1" makes the wrapper return false and copy Msg_Ret into the message.
  auto answer = db.answerDistinct("SP_512_VER_CTAC_EMITIDO_PA", {{"retorno", "1"}, {"Msg_Ret"}});
  RoutineCall call(db);
  EXPECT_FALSE(
      mNFPA::mVerifica_CTAC_Emitido(call.ctx, Variant(11), Variant(12), Variant(13), call.msg));
  // The request comes first, then the booking; the container is not sent.
  EXPECT_EQ(db.openings(),
            std::vector<Opening>{reading("EXECUTE SP_512_VER_CTAC_EMITIDO_PA 13, 11")});
  EXPECT_EQ(call.msg, valueOf(answer, "Msg_Ret"));
}

}  // namespace
}  // namespace nfpa
