// The container checks: the command each sends, the invoice lists, and their answers.
#include "validation/container.h"

#include <gtest/gtest.h>

#include "checkdigit/check_digit.h"
#include "db/literals.h"
#include "db/matrices.h"
#include "platform/automation.h"
#include "platform/errors.h"
#include "support/case_names.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::Database;
using test::reading;
using test::RoutineCall;

// The two stored procedures the container checks execute; answering replaces both.
constexpr const char* kQuantity = "SP_512_CONSISTE_QTDE_DEST_PA1";
constexpr const char* kInvoices = "SP_512_CONSISTE_NF_PA";

// Both procedures answering `body`, with the parameters the component sends.
void answering(Database& db, const std::string& body) {
  // Both procedures get the same body, so one SELECT decides the answer of both checks in a test.
  db.replaceProcedure(kQuantity,
                      "solicit_embarque_container_id, booking_id, remetente_id, "
                      "end_remetente_id, destinatario_id, end_destinatario_id, ie_remetente, "
                      "ie_destinatario, flag_nf_gravada",
                      body);
  db.replaceProcedure(kInvoices,
                      "solicit_embarque_container_id, remetente_id, end_remetente_id, "
                      "destinatario_id, end_destinatario_id, ie_remetente, ie_destinatario, "
                      "lista_num_nf, lista_nf_id",
                      body);
  // Clears the trace so that later trace and openings checks see only the commands the checks
  // themselves send.
  db.clearTrace();
}

// An invoice matrix of (invoice id, number) rows, from row 3.
Variant matrix(const std::vector<std::pair<Variant, Variant>>& idAndNumber) {
  // Each pair becomes one row of the invoice matrix, holding an id and a number.
  std::vector<std::vector<Variant>> rows;
  for (const auto& [id, number] : idAndNumber) rows.push_back({id, number});
  return Variant(test::matrixOf(matrix::invoice::kColumns, rows, 3));
}

// Distinct values 11 to 18 make every argument's position visible in the command text. The
// quantity command sends the request, booking, shipper, shipper address, recipient and recipient
// address, then the two quoted state registrations and the flag. The invoice command has no
// booking. It ends with the trimmed numbers 'NF1,NF2' and only the ids present, '21', followed by
// a trailing space.
TEST(ContainerWiring, CommandsWithDistinctArguments) {
  Database db;
  answering(db, "SELECT 0 AS retorno, NULL AS Msg_Ret;");
  const Variant shipper(13), shipperAddress(14), shipperIe("T15"), recipient(16),
      recipientAddress(17), recipientIe("T18");
  const PairIds pair{.shipperId = shipper,
                     .shipperAddressId = shipperAddress,
                     .shipperStateRegistration = shipperIe,
                     .recipientId = recipient,
                     .recipientAddressId = recipientAddress,
                     .recipientStateRegistration = recipientIe};
  RoutineCall call(db);
  ASSERT_TRUE(mNFPA::mVerifica_QTDE_Dest_Container(call.ctx, Variant(11), Variant(12), pair,
                                                   Variant("S"), call.msg));
  ASSERT_TRUE(mNFPA::mVerifica_Nota_Container(
      call.ctx, Variant(11), pair, matrix({{Variant(21), Variant(" NF1 ")}, {{}, Variant("NF2")}}),
      call.msg));
  EXPECT_EQ(db.openings(),
            (std::vector<Opening>{
                reading("EXECUTE SP_512_CONSISTE_QTDE_DEST_PA1 11, 12, 13, 14, 16, 17, 'T15', "
                        "'T18', 'S'"),
                reading("EXECUTE SP_512_CONSISTE_NF_PA 11, 13, 14, 16, 17, 'T15', 'T18', "
                        "'NF1,NF2', '21' ")}));
}

// One invoiceLists case: the matrix rows, plus the expected comma-joined numbers and ids.
struct ListsCase {
  const char* name;
  std::vector<std::pair<Variant, Variant>> rows;
  std::string numbers, ids;
};

// The cases pin these rules: an id whose number is blank is left out of both lists. A row with no
// id still adds its number. Values are trimmed (" 7 " gives "7"). A comma inside a number is not
// escaped, so "1,2" reads the same as two numbers.
std::vector<ListsCase> listsCases() {
  const Variant e;
  return {
      {"ThreeInvoices", {{1, "A"}, {2, "B"}, {3, "C"}}, "A,B,C", "1,2,3"},
      {"NewInvoiceOnlyInTheNumbers", {{e, "A"}, {" 7 ", "B"}}, "A,B", "7"},
      {"IdWithoutNumberIsLeftOut", {{5, "  "}, {6, "B"}}, "B", "6"},
      {"NoNumbers", {{e, e}, {e, Variant::null()}}, "", ""},
      {"CommaInsideANumberSplitsIt", {{e, "1,2"}}, "1,2", ""},
  };
}

class InvoiceLists : public testing::TestWithParam<ListsCase> {};

TEST_P(InvoiceLists, NumbersAndIds) {
  const ListsCase& c = GetParam();
  const mNFPA::InvoiceLists lists = mNFPA::invoiceLists(matrix(c.rows).array());
  EXPECT_EQ(lists.numbers, c.numbers);
  EXPECT_EQ(lists.ids, c.ids);
}

INSTANTIATE_TEST_SUITE_P(ContainerChecks, InvoiceLists, testing::ValuesIn(listsCases()),
                         test::namedBy([](const ListsCase& c) { return c.name; }));

// With every id empty and no numbers, each argument after the request is sent as null, and so are
// the two lists, instead of empty quotes.
TEST(ContainerChecks, NoNumbersSendsTwoNulls) {
  Database db;
  answering(db, "SELECT 0 AS retorno, NULL AS Msg_Ret;");
  const Variant none;
  RoutineCall call(db);
  ASSERT_TRUE(mNFPA::mVerifica_Nota_Container(call.ctx, Variant(1),
                                              {none, none, none, none, none, none},
                                              matrix({{none, none}}), call.msg));
  EXPECT_EQ(db.trace().at(0),
            "EXECUTE SP_512_CONSISTE_NF_PA 1, null, null, null, null, null, null, null, null ");
}

// One procedure answer: the SELECT both procedures run, whether the checks accept, the message
// each leaves, and whether errors are logged.
struct AnswerCase {
  const char* name;
  std::string body;
  bool accepted;
  std::string quantityMessage, invoicesMessage;  // for user 1
  bool logged;
};

// A retorno of 0 or -1 accepts and leaves the previous message. A retorno of 1 refuses and copies
// Msg_Ret. No row at all refuses with the fixed text, and for user 1 also appends the routine, the
// end-of-file flag and the command sent, and writes to the log.
std::vector<AnswerCase> answerCases() {
  const std::string quantityText =
      "Problema na verificação da quantidade de destinatários. Contacte o Administrador do "
      "Sistema.";
  const std::string invoicesText =
      "Problema na verificação das Notas Fiscais do container. Contacte o Administrador do "
      "Sistema.";
  return {
      {"Zero", "SELECT 0 AS retorno, 'x' AS Msg_Ret;", true, "anterior", "anterior", false},
      {"Negative", "SELECT -1 AS retorno, 'x' AS Msg_Ret;", true, "anterior", "anterior", false},
      {"Refused", "SELECT 1 AS retorno, 'Container lotado.' AS Msg_Ret;", false,
       "Container lotado.", "Container lotado.", false},
      {"NoRow", "SELECT 0 AS retorno, NULL AS Msg_Ret WHERE 1 = 0;", false,
       quantityText +
           " - k512NFPA.mVerifica_QTDE_Dest_Container -(Fim de Arquivo : True) SQL: EXECUTE "
           "SP_512_CONSISTE_QTDE_DEST_PA1 1, 2, null, null, null, null, null, null, null",
       invoicesText + " - k512NFPA.mVerifica_Nota_Container -(Fim de Arquivo : True EXECUTE "
                      "SP_512_CONSISTE_NF_PA 1, null, null, null, null, null, null, 'A', '9' ",
       true},
  };
}

class Answers : public testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, BothChecks) {
  const AnswerCase& c = GetParam();
  Database db;
  answering(db, c.body);
  const Variant none;
  const PairIds pair{.shipperId = none,
                     .shipperAddressId = none,
                     .shipperStateRegistration = none,
                     .recipientId = none,
                     .recipientAddressId = none,
                     .recipientStateRegistration = none};
  // Each check starts from the message "anterior", so the accepting cases can show that the
  // message is left unchanged.
  RoutineCall quantity(db, Variant(1));
  quantity.msg = Variant("anterior");
  EXPECT_EQ(mNFPA::mVerifica_QTDE_Dest_Container(quantity.ctx, Variant(1), Variant(2), pair, none,
                                                 quantity.msg),
            c.accepted);
  EXPECT_EQ(quantity.msg, Variant(c.quantityMessage));
  RoutineCall invoices(db, Variant(1));
  invoices.msg = Variant("anterior");
  EXPECT_EQ(mNFPA::mVerifica_Nota_Container(invoices.ctx, Variant(1), pair,
                                            matrix({{Variant(9), Variant("A")}}), invoices.msg),
            c.accepted);
  EXPECT_EQ(invoices.msg, Variant(c.invoicesMessage));
  // Only the no-row case logs: one row for each of the two checks.
  EXPECT_EQ(db.logRows().rows.size(), c.logged ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(ContainerChecks, Answers, testing::ValuesIn(answerCases()),
                         test::namedBy([](const AnswerCase& c) { return c.name; }));

// Passing text where the invoice matrix belongs takes the error path. The check returns false with
// the fixed text and no detail, and writes one log row.
TEST(ContainerChecks, MatrixThatIsNoArrayGoesToTheTrap) {
  Database db;
  answering(db, "SELECT 0 AS retorno, NULL AS Msg_Ret;");
  const Variant none;
  RoutineCall call(db);
  EXPECT_FALSE(mNFPA::mVerifica_Nota_Container(
      call.ctx, Variant(1), {none, none, none, none, none, none}, Variant("x"), call.msg));
  EXPECT_EQ(call.msg, Variant("Problema na verificação das Notas Fiscais do container. Contacte "
                              "o Administrador do Sistema."));
  EXPECT_EQ(db.logRows().rows.size(), 1u);
}

// A container number, the result containerCheckDigit must return, and whether it must write a
// message.
struct DigitCase {
  const char* number;
  std::int16_t result;
  bool message;
};

// A matching check digit gives 0 and no message. A wrong digit gives 2 and a message. A number too
// short gives 1 and a message.
const DigitCase kDigitCases[] = {
    {"CSQU3054383", 0, false}, {"CSQU3054384", 2, true}, {"CSQU30", 1, true}};

class CreatedByItsClassIdForEachCheck : public testing::TestWithParam<DigitCase> {};

TEST_P(CreatedByItsClassIdForEachCheck, Result) {
  const DigitCase& c = GetParam();
  // The class is registered in each case so that containerCheckDigit can create the check-digit
  // component by its class id.
  checkdigit::registerClass();
  Database db;
  RoutineCall call(db);
  Variant number(c.number);
  EXPECT_EQ(mNFPA::containerCheckDigit(call.ctx, number, call.msg), c.result);
  EXPECT_EQ(!call.msg.isEmpty(), c.message);
}

INSTANTIATE_TEST_SUITE_P(ContainerCheckDigit, CreatedByItsClassIdForEachCheck,
                         testing::ValuesIn(kDigitCases),
                         test::namedBy([](const DigitCase& c) { return c.number; }));

// With the class unregistered, creating the component fails and containerCheckDigit raises
// kCannotCreateObject. It does not return a result. Registering again at the end lets later tests
// create the component.
TEST(ContainerCheckDigit, AComponentThatCannotBeCreatedRaises) {
  Database db;
  RoutineCall call(db);
  Variant number("CSQU3054383");
  checkdigit::registerClass();
  unregisterClass(checkdigit::kClassId, checkdigit::kProgId);
  EXPECT_EQ(test::errorOf([&] { (void)mNFPA::containerCheckDigit(call.ctx, number, call.msg); }),
            errc::kCannotCreateObject);
  checkdigit::registerClass();
}

}  // namespace
}  // namespace nfpa
