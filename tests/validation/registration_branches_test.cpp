// The check of a whole registration: the parties it registers and writes back, the branches the
// booking's proposal, the system parameter and the matrix open or close, and the line numbers
// its messages give.
#include "validation/registration.h"

#include <gtest/gtest.h>

#include <functional>

#include "checkdigit/check_digit.h"
#include "support/case_names.h"
#include "support/fixture.h"
#include "validation/registration_submission.h"

namespace nfpa {
namespace {

using namespace registration_check;
using test::Database;
using test::RoutineCall;

// A new shipper and a new recipient are registered by the check itself; both stay registered
// when a later rule refuses, and a second submission does not register them again.
TEST(RegistrationCheck, RegistersNewPartiesAndWritesBack) {
  checkdigit::registerClass();
  Database db;
  Submission s = onRequest();
  newParty(s.shipper, "NAVEGANTES (COMERCIO) LTDA", "11444777000161");
  newParty(s.recipient, "ARMAZENS DO NORTE LTDA", "45723174000110");
  s.recipient.stateRegistration = Variant("0041234567");
  s.cell(1, 0) = Variant("NF<7001>");
  const auto parties = [&] { return db.query("SELECT PESSOA_ID FROM PESSOA").rows.size(); };
  const std::size_t before = parties();

  RoutineCall call(db);
  // Proposal 1 lists its recipients: the new one is not on the list.
  EXPECT_FALSE(check(call, s));
  EXPECT_EQ(call.msg, Variant("O Destinatário informado não consta da lista de destinatários da "
                              "proposta comercial deste booking."));
  EXPECT_EQ(parties(), before + 2);
  const auto stored = db.query(
      "SELECT p.PESSOA_ID, e.ENDERECO_PESSOA_ID, p.NOME, p.PJ_INSCR_ESTADUAL FROM PESSOA p "
      "JOIN ENDERECO_PESSOA e ON e.PESSOA_ID = p.PESSOA_ID WHERE p.PJ_CGC IN "
      "('11444777000161', '45723174000110') ORDER BY p.PJ_CGC");
  ASSERT_EQ(stored.rows.size(), 2u);
  const Submission::Party* written[] = {&s.shipper, &s.recipient};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(written[i]->isNew, Variant("N"));
    EXPECT_EQ(toText(written[i]->id), toText(stored.rows[i][0]));
    EXPECT_EQ(toText(written[i]->addressId), toText(stored.rows[i][1]));
    EXPECT_EQ(toText(written[i]->stateRegistration), toText(stored.rows[i][3]));
  }
  EXPECT_EQ(stored.rows[0][2], Variant("NAVEGANTES COMERCIO LTDA"));  // cleaned in place
  EXPECT_EQ(s.shipper.name, Variant("NAVEGANTES COMERCIO LTDA"));
  EXPECT_EQ(s.proposalType, Variant(std::int32_t{1}));

  // The same submission on a booking whose proposal takes any recipient.
  s.bookingId = Variant("12");
  s.requestId = Variant("");
  RoutineCall again(db);
  EXPECT_TRUE(check(again, s)) << toText(again.msg);
  EXPECT_EQ(parties(), before + 2);
  EXPECT_EQ(s.cell(1, 0), Variant("NF7001"));  // the rows are cleaned in the caller's matrix
}

// The same party with the same state registration is refused even when it was registered in
// this same call (here the database answers with the recipient's own ids).
TEST(RegistrationCheck, AShipperRegisteredAsTheRecipientIsRefused) {
  checkdigit::registerClass();
  Database db;
  db.replaceBody("SP_512_INC_PESSOA_END_PESSOA_NF_PA",
                 "SELECT 0 AS retorno, NULL AS msg_ret, 2 AS PESSOA_ID, 2 AS ENDERECO_PESSOA_ID, "
                 "'053912345' AS inscricao_estadual;");
  Submission s = onRequest();
  newParty(s.shipper, "NAVEGANTES COMERCIO LTDA", "11444777000161");
  RoutineCall call(db);
  EXPECT_FALSE(check(call, s));
  EXPECT_EQ(call.msg, Variant("O Destinatário não pode ser igual ao Embarcador."));
  EXPECT_EQ(s.shipper.isNew, Variant("N"));
}

// What the booking's proposal, the system parameter and the matrix open or close: each case
// changes a valid registration on request 1 and tells whether it passes, with which message,
// and which recipient-quantity command ran (none when empty).
struct BranchCase {
  const char* name;
  std::function<void(Submission&, Database&)> change;
  bool accepted;
  std::string message;
  std::string quantityCommand;
  Variant proposalType = Variant(std::int32_t{1});
};

void withoutNcm(Submission& s) {
  for (std::int32_t r = 0; r <= 1; ++r) {
    s.cell(4, r) = Variant("");
    s.cell(14, r) = Variant("");
  }
}

std::vector<BranchCase> branchCases() {
  const std::string quantity =
      "EXECUTE SP_512_CONSISTE_QTDE_DEST_PA1 1, 1, 1, 1, 2, 2, '110042490114', '053912345', ";
  return {
      {"NoProposal: service order optional, NCM required",
       [](Submission& s, Database&) {
         s.bookingId = Variant("0");
         s.serviceOrderId = Variant("");
         s.cell(4, 1) = Variant("");
       },
       false, "Preencha NCM - Linha 2 ",
       "EXECUTE SP_512_CONSISTE_QTDE_DEST_PA1 1, null, 1, 1, 2, 2, '110042490114', '053912345', "
       "null",
       Variant()},
      {"OwnContainer type 95 family 44: any container, no invoice number",
       [](Submission& s, Database&) {
         s.bookingId = Variant("13");
         s.containerNumber = Variant("MEU CONTAINER");
         s.cell(1, 0) = Variant("");
         s.cell(1, 1) = Variant("");
       },
       true, "",
       "EXECUTE SP_512_CONSISTE_QTDE_DEST_PA1 1, 13, 1, 1, 2, 2, '110042490114', '053912345', "
       "null",
       Variant(std::int32_t{95})},
      {"Modal3 makes the service order compulsory",
       [](Submission& s, Database&) {
         s.bookingId = Variant("15");
         s.serviceOrderId = Variant("");
       },
       false, "Preencha Ordem de Serviço", ""},
      {"FinalPortS: no recipient quantity",
       [](Submission& s, Database&) { s.bookingId = Variant("15"); }, true, "", ""},
      {"NcmFlagN: NCM optional, modal 1: no service order",
       [](Submission& s, Database&) {
         s.bookingId = Variant("12");
         s.serviceOrderId = Variant("");
         withoutNcm(s);
       },
       true, "",
       "EXECUTE SP_512_CONSISTE_QTDE_DEST_PA1 1, 12, 1, 1, 2, 2, '110042490114', '053912345', "
       "null"},
      {"NcmFlagS: NCM required", [](Submission& s, Database&) { withoutNcm(s); }, false,
       "Preencha NCM - Linha 1 ", quantity + "null"},
      {"NCM with a leading zero", [](Submission& s, Database&) { s.cell(4, 0) = Variant("0123"); },
       true, "", quantity + "null"},
      {"VehicleFlagS: empty vehicle rows pass",
       [](Submission& s, Database& db) {
         db.exec("UPDATE PROPOSTA_COMERCIAL SET FLAG_VEIC = 'S' WHERE PROPOSTA_COMERCIAL_ID = 1;");
         s.cell(13, 0) = vehicles({{"", " ", ""}});
         s.cell(13, 1) = vehicles({{"FIAT", "CM-1", "9BWZZZ377VT004251"}});
       },
       true, "", quantity + "null"},
      {"VehicleFlagS: a row without vehicles",
       [](Submission& s, Database& db) {
         db.exec("UPDATE PROPOSTA_COMERCIAL SET FLAG_VEIC = 'S' WHERE PROPOSTA_COMERCIAL_ID = 1;");
         s.cell(13, 1) = vehicles({{"FIAT", "CM-1", "9BWZZZ377VT004251"}});
       },
       false, "Nenhum item de veiculo informado para a linha1", quantity + "null"},
      {"Switch2112N: no recipient quantity",
       [](Submission&, Database& db) {
         db.exec(
             "UPDATE TAB_PARAMETRO_SISTEMA SET PARAMETRO = 'N' WHERE "
             "TAB_PARAMETRO_SISTEMA_ID = 2112;");
       },
       true, "", ""},
      {"Switch2112 in small letters",
       [](Submission&, Database& db) {
         db.exec(
             "UPDATE TAB_PARAMETRO_SISTEMA SET PARAMETRO = 's' WHERE "
             "TAB_PARAMETRO_SISTEMA_ID = 2112;");
       },
       true, "", quantity + "null"},
      {"Redispatch: no recipient quantity",
       [](Submission& s, Database&) {
         s.redispatchFlag = Variant("S");
         s.consigneeId = Variant("4");
         s.consigneeAddressId = Variant("4");
       },
       true, "", ""},
      {"A stored row, even an empty one, marks stored invoices",
       [](Submission& s, Database&) {
         Row stored;
         stored.c[10] = Variant(" 5 ");
         s.invoices = matrixOf({invoice("NF-7001"), stored});
       },
       true, "", quantity + "'S'"},
      // No validator names a stray text in the document column: a type mismatch, in the trap.
      {"A letter in the document column is a type mismatch",
       [](Submission& s, Database&) { s.cell(10, 1) = Variant("abc"); }, false,
       "Problema na Consistência do Cadastro de NFs do Posto Avançado. Contacte o Administrador "
       "do Sistema.",
       ""},
      {"Equal series, different numbers",
       [](Submission& s, Database&) {
         s.cell(2, 0) = Variant("A");
         s.cell(2, 1) = Variant("A");
       },
       true, "", quantity + "null"},
      {"Columns 13 and 14 are read only when a rule needs them",
       [](Submission& s, Database&) {
         s.bookingId = Variant("12");  // NCM optional, no vehicles
         SafeArray m({{0, 12}, {0, 0}});
         const Row row = invoice("NF-7001");
         for (std::int32_t c = 0; c <= 12; ++c) m(c, 0) = row.c[c];
         m(4, 0) = Variant("");
         s.invoices = Variant(std::move(m));
       },
       true, "",
       "EXECUTE SP_512_CONSISTE_QTDE_DEST_PA1 1, 12, 1, 1, 2, 2, '110042490114', '053912345', "
       "null"},
      // A filled row's number of blanks is emptied by its validator; an empty row is not
      // validated and keeps its blanks.
      {"An empty row's blank number collides with a later empty one",
       [](Submission& s, Database&) {
         Row blanks, empty;
         blanks.c[1] = Variant("  ");
         empty.c[1] = Variant("");
         s.invoices = matrixOf({invoice("NF-7001"), blanks, empty});
       },
       false, "A Nota Fiscal    - Linha 3 já está cadastrada para este Embarcador/Destinatário. ",
       quantity + "null"},
  };
}

class BranchesOfTheProposalAndTheContainer : public testing::TestWithParam<BranchCase> {};

TEST_P(BranchesOfTheProposalAndTheContainer, VerdictAndQuantityCommand) {
  const BranchCase& c = GetParam();
  checkdigit::registerClass();
  test::DecimalSeparator comma(',');
  Database db;
  Submission s = onRequest();
  c.change(s, db);
  AllCommands all;
  RoutineCall call(db);
  EXPECT_EQ(check(call, s), c.accepted) << toText(call.msg);
  EXPECT_EQ(call.msg, c.accepted ? Variant() : Variant(c.message));
  std::string ran;
  for (const std::string& command : all.commands())
    if (procedureOf(command) == "SP_512_CONSISTE_QTDE_DEST_PA1") ran = command;
  EXPECT_EQ(ran, c.quantityCommand);
  EXPECT_EQ(s.proposalType, c.proposalType);
}

INSTANTIATE_TEST_SUITE_P(RegistrationCheck, BranchesOfTheProposalAndTheContainer,
                         testing::ValuesIn(branchCases()),
                         test::namedBy([](const BranchCase& c) { return c.name; }));

// Line numbers are row indexes plus one, whatever the bounds; a vehicle's line number counts
// the vehicle rows of its invoice (the test after).
struct LineCase {
  const char* name;
  std::int32_t firstRow;
  std::string message;
};

const LineCase kLineCases[] = {
    {"RowsFromZero", 0, "Preencha Tipo de Mercadoria - Linha 3 "},
    {"RowsFromOne", 1, "Preencha Tipo de Mercadoria - Linha 4 "},
    {"RowsFromTen", 10, "Preencha Tipo de Mercadoria - Linha 13 "},
};

class LineNumbersFollowTheRowIndexes : public testing::TestWithParam<LineCase> {};

TEST_P(LineNumbersFollowTheRowIndexes, Message) {
  const LineCase& c = GetParam();
  checkdigit::registerClass();
  test::DecimalSeparator comma(',');
  Row broken = invoice("NF-7003");
  broken.c[3] = Variant("");
  Database db;
  Submission s = onRequest();
  s.invoices = matrixOf({invoice("NF-7001"), invoice("NF-7002"), broken}, c.firstRow);
  RoutineCall call(db);
  EXPECT_FALSE(check(call, s));
  EXPECT_EQ(call.msg, Variant(c.message));
}

INSTANTIATE_TEST_SUITE_P(RegistrationCheck, LineNumbersFollowTheRowIndexes,
                         testing::ValuesIn(kLineCases),
                         test::namedBy([](const LineCase& c) { return c.name; }));

// The second vehicle of the fifth invoice.
TEST(RegistrationCheck, AVehiclesLineNumberCountsTheVehicleRowsOfItsInvoice) {
  checkdigit::registerClass();
  test::DecimalSeparator comma(',');
  Database db;
  db.exec("UPDATE PROPOSTA_COMERCIAL SET FLAG_VEIC = 'S' WHERE PROPOSTA_COMERCIAL_ID = 1;");
  Submission s = onRequest();
  std::vector<Row> rows;
  for (int i = 1; i <= 5; ++i) {
    rows.push_back(invoice(("NF-700" + std::to_string(i)).c_str()));
    rows.back().c[13] = vehicles({{"FIAT", "CM-1", "9BWZZZ377VT004251"}});
  }
  rows[4].c[13] = vehicles({{"FIAT", "CM-1", "9BWZZZ377VT004251"}, {"", "CM-2", "9BWZZZ"}});
  s.invoices = matrixOf(rows);
  RoutineCall call(db);
  EXPECT_FALSE(check(call, s));
  EXPECT_EQ(call.msg, Variant("Preencha Marca - Linha2"));
}

}  // namespace
}  // namespace nfpa
