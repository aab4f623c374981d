// The check of a whole registration: its rules in order, each with the message it answers and
// how far the check got. What it writes back and the branches the booking's proposal opens are
// in registration_branches_test.cpp, its trap in registration_trap_test.cpp.
#include "validation/registration.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "checkdigit/check_digit.h"
#include "support/case_names.h"
#include "support/fixture.h"
#include "validation/registration_submission.h"

namespace nfpa {
namespace {

using namespace registration_check;
using test::Database;
using test::RoutineCall;

// The commands of a valid registration on each base, in order.
const std::vector<std::string> kOnRequest = {
    "SELECT TAB_PARAMETRO_SISTEMA.parametro  From TAB_PARAMETRO_SISTEMA Where "
    "TAB_PARAMETRO_SISTEMA.TAB_PARAMETRO_SISTEMA_ID = 2112",
    "SELECT TAB_PARAMETRO_SISTEMA.parametro  From TAB_PARAMETRO_SISTEMA Where "
    "TAB_PARAMETRO_SISTEMA.TAB_PARAMETRO_SISTEMA_ID = 23023",
    "EXEC SP_512_CON_PROP_PA 1",
    "EXECUTE SP_512_CONSISTE_LISTA_DEST_PROP_PA 1,2,2",
    " EXECUTE SP_512_BUSCA_FLAG_PTO_FINAL_PA 1, 7",
    "EXECUTE SP_512_CONSISTE_QTDE_DEST_PA1 1, 1, 1, 1, 2, 2, '110042490114', '053912345', null",
    "EXECUTE SP_512_CONSISTE_NF_PA 1, 1, 1, 2, 2, '110042490114', '053912345', "
    "'NF-7001,NF-7002', null ",
};
// The scheduling base differs from the request base in three ways. Its booking is 2, so the list
// check gets recipient address 5 from onScheduling. The volume procedure is called right after the
// list check. There is no SP_512_CONSISTE_NF_PA call, and the quantity call starts with null
// because requestId is empty. The 7 in several calls matches usuario_internet_id=7 in the volume
// call.
const std::vector<std::string> kOnScheduling = {
    "SELECT TAB_PARAMETRO_SISTEMA.parametro  From TAB_PARAMETRO_SISTEMA Where "
    "TAB_PARAMETRO_SISTEMA.TAB_PARAMETRO_SISTEMA_ID = 2112",
    "SELECT TAB_PARAMETRO_SISTEMA.parametro  From TAB_PARAMETRO_SISTEMA Where "
    "TAB_PARAMETRO_SISTEMA.TAB_PARAMETRO_SISTEMA_ID = 23023",
    "EXEC SP_512_CON_PROP_PA 2",
    "EXECUTE SP_512_CONSISTE_LISTA_DEST_PROP_PA 2,2,5",
    "{call SP_512_CON_UNIDADE_COBRANCA_PROP_PA(booking_id=2, agendamento_frac_id=1, "
    "usuario_internet_id=7)}",
    " EXECUTE SP_512_BUSCA_FLAG_PTO_FINAL_PA 2, 7",
    "EXECUTE SP_512_CONSISTE_QTDE_DEST_PA1 null, 2, 1, 1, 2, 5, '110042490114', '053912345', null",
};

// One valid base. make builds its submission, commands points to the exact command texts it must
// produce, and proposalType is the value the check must write back into Submission::proposalType
// (1 on request, 94 on scheduling).
struct ValidCase {
  const char* name;
  Submission (*make)();
  const std::vector<std::string>* commands;
  Variant proposalType;
};

const ValidCase kValidCases[] = {
    {"OnRequest", onRequest, &kOnRequest, Variant(std::int32_t{1})},
    {"OnScheduling", onScheduling, &kOnScheduling, Variant(std::int32_t{94})},
};

class AValidRegistrationRunsEveryCheckInOrder : public testing::TestWithParam<ValidCase> {};

// Only the real component is registered, because the trap tests replace it and then register it
// again. The comma separator matches the check's own messages, such as "99,99".
TEST_P(AValidRegistrationRunsEveryCheckInOrder, Commands) {
  const ValidCase& c = GetParam();
  checkdigit::registerClass();
  test::DecimalSeparator comma(',');
  Database db;
  Submission s = c.make();
  // The recorder starts after the database and the submission exist, so only the check's commands
  // are compared.
  AllCommands all;
  RoutineCall call(db);
  // On failure, the message is printed to show which rule answered.
  EXPECT_TRUE(check(call, s)) << toText(call.msg);
  EXPECT_TRUE(call.msg.isEmpty());
  EXPECT_EQ(all.commands(), *c.commands);
  // The check writes the proposal's type into s.proposalType, so this shows which branch the
  // booking's proposal opened.
  EXPECT_EQ(s.proposalType, c.proposalType);
}

INSTANTIATE_TEST_SUITE_P(RegistrationCheck, AValidRegistrationRunsEveryCheckInOrder,
                         testing::ValuesIn(kValidCases),
                         test::namedBy([](const ValidCase& c) { return c.name; }));

// Makes the system-parameter query fail for one parameter and answer the other.
void parameterFails(Database& db, int failing) {
  // The failing value is computed from the row (0 * ID), so that no engine can work it out
  // before it reads the row: a server folds constants when it plans the query.
  db.exec("DROP TABLE TAB_PARAMETRO_SISTEMA;");
  // A view replaces the table, with only two IDs. The failing ID evaluates abs of the smallest
  // 64-bit integer, which has no positive counterpart, so reading its row is an error. The other
  // ID reads 'S'.
  db.exec(
      "CREATE VIEW TAB_PARAMETRO_SISTEMA AS SELECT ID AS TAB_PARAMETRO_SISTEMA_ID, CASE "
      "WHEN ID = " +
      std::to_string(failing) +
      " THEN CAST(abs(-9223372036854775807 - 1 + 0 * ID) AS TEXT) ELSE 'S' END AS PARAMETRO "
      "FROM (SELECT 2112 AS ID UNION ALL SELECT 23023) t;");
}

// A procedure body that fails when run. Its call is still sent and recorded, so a case such as
// rule 6 counts the replaced procedure among its commands.
constexpr const char* kRaises = "SELECT abs(-9223372036854775807 - 1) AS x;";

using Break = std::function<void(Submission&, Database&)>;

// Vehicles on the first two rows, under a proposal that requires them.
void withVehicles(Submission& s, Database& db) {
  // With FLAG_VEIC 'S' on proposal 1, the check reads column 13 of every invoice row as a vehicle
  // matrix.
  db.exec("UPDATE PROPOSTA_COMERCIAL SET FLAG_VEIC = 'S' WHERE PROPOSTA_COMERCIAL_ID = 1;");
  s.cell(13, 0) = vehicles({{"FIAT", "CM-1", "9BWZZZ377VT004251"}});
  // The blank middle vehicle is passed over: the mark case breaks the third vehicle of this row
  // and is answered on Linha3, not on the blank one. Vehicle messages number the vehicle within
  // its invoice row, counting from 1.
  s.cell(13, 1) = vehicles(
      {{"FORD", "CM-2", "9BFZZZ377VT004252"}, {"", " ", ""}, {"VW", "CM-3", "9BWZZZ377VT004253"}});
}

// Each rule of the check, in order, with a way to break it on a valid submission.
struct RuleCase {
  // The leading number orders the rules; cases sharing a number break different parts of one rule.
  const char* rule;
  Submission (*base)();
  Break breakIt;
  std::string message;
  // Counts procedures as proceduresOf names them, so the two parameter queries count as
  // TAB_PARAMETRO_SISTEMA each. For example, 3 means the parameter queries and SP_512_CON_PROP_PA
  // ran.
  std::size_t commands;         // how many of the base's commands ran
  const char* extra = nullptr;  // a command of the broken rule outside the base's
};

// The list is static so that RulePair indexes taken in rulePairs stay valid. Cases are in the
// check's order, which rulePairs relies on when it pairs a rule with the next one.
const std::vector<RuleCase>& ruleCases() {
  static const std::vector<RuleCase> cases = {
      {"1 quantity switch", onRequest, [](Submission&, Database& db) { parameterFails(db, 2112); },
       "Problema na Consulta do Parametro. Contacte o Administrador do Sistema.", 1},
      {"2 parameter 23023", onRequest, [](Submission&, Database& db) { parameterFails(db, 23023); },
       "Problema na Consulta do Parametro. Contacte o Administrador do Sistema.", 2},
      {"3 request", onRequest, [](Submission& s, Database&) { s.requestId = Variant("1a"); },
       "Preencha Código da Solicitação com valor numérico", 2},
      {"4 scheduling", onRequest, [](Submission& s, Database&) { s.schedulingId = Variant("-1"); },
       "Código do Agendamento deve ser igual ou maior que 0", 2},
      {"5 booking", onRequest, [](Submission& s, Database&) { s.bookingId = Variant(""); },
       "Preencha Booking", 2},
      {"6 proposal", onRequest,
       [](Submission&, Database& db) { db.replaceBody("SP_512_CON_PROP_PA", kRaises); },
       "Problema na Consulta da Proposta da Associação. Contacte o Administrador do Sistema.", 3},
      {"7 service order under modal 2", onRequest,
       [](Submission& s, Database&) { s.serviceOrderId = Variant(""); },
       "Preencha Ordem de Serviço", 3},
      {"8 voyage", onRequest, [](Submission& s, Database&) { s.voyageId = Variant(" "); },
       "Preencha Código do Navio/Viagem", 3},
      {"9 container", onRequest, [](Submission& s, Database&) { s.containerNumber = Variant(""); },
       "Preencha Container", 3},
      {"10.1 container length", onRequest,
       [](Submission& s, Database&) { s.containerNumber = Variant("CSQU305438"); },
       "O Número do Container deve possuir 11 caracteres.", 3},
      {"10.2 check digit", onRequest,
       [](Submission& s, Database&) { s.containerNumber = Variant("CSQU3054384"); },
       "O dígito verificador do container CSQU3054384 não confere.", 3},
      {"11 tare", onRequest, [](Submission& s, Database&) { s.tare = Variant("2.230"); },
       "O campo Tara não permite a digitação de números com uso de separador de milhar(.)", 3},
      {"12 seals", onRequest,
       [](Submission& s, Database&) {
         // Only all three blank together break the rule; any one seal is enough.
         s.seal1 = Variant("");
         s.seal2 = Variant("");
         s.seal3 = Variant("");
       },
       "Preecha pelo menos um dos campos do lacre", 3},
      {"13 re-dispatch", onRequest,
       [](Submission& s, Database&) { s.redispatchFlag = Variant("SN"); },
       "Preencha Indicativo de Redespacho com, no máximo, 1 caracteres.", 3},
      {"14.1 consignee", onRequest,
       [](Submission& s, Database&) {
         // A consignee of 0 counts as missing even though its address is given.
         s.redispatchFlag = Variant("S");
         s.consigneeId = Variant("0");
         s.consigneeAddressId = Variant("4");
       },
       "O campo Consignatário é obrigatório quando há Redespacho", 3},
      {"14.2 consignee address", onRequest,
       [](Submission& s, Database&) {
         // The consignee is given, but its address is left empty.
         s.redispatchFlag = Variant("S");
         s.consigneeId = Variant("4");
       },
       "O campo Endereço Consignatário é obrigatório quando há Redespacho", 3},
      {"15.1 new shipper's data", onRequest,
       [](Submission& s, Database&) {
         // Marked new, the shipper's data are judged before the shipper's IDs, and this CNPJ does
         // not pass.
         newParty(s.shipper, "NAVEGANTES COMERCIO LTDA", "11222333000182");
       },
       "O CNPJ informado não é válido", 3},
      {"15.2 new shipper's registration", onRequest,
       [](Submission& s, Database& db) {
         // This CNPJ passes, so the check goes on to insert the new party. The insert comes right
         // after the proposal query, as the count of 3 plus the extra call shows, and the replaced
         // body makes it fail.
         newParty(s.shipper, "NAVEGANTES COMERCIO LTDA", "11444777000161");
         db.replaceBody("SP_512_INC_PESSOA_END_PESSOA_NF_PA", kRaises);
       },
       "Problema na Inclusão da Associação de Container/Nf. Contacte o Administrador do Sistema.",
       3, "SP_512_INC_PESSOA_END_PESSOA_NF_PA"},
      {"16 shipper", onRequest, [](Submission& s, Database&) { s.shipper.id = Variant(""); },
       "Preencha Embarcador", 3},
      {"17 shipper's address", onRequest,
       [](Submission& s, Database&) { s.shipper.addressId = Variant("x"); },
       "Preencha Endereço de Embarcador com valor numérico", 3},
      {"18 shipper's state registration", onRequest,
       [](Submission& s, Database&) { s.shipper.stateRegistration = Variant("1100424901141234"); },
       "Preencha Inscr Est. do Embarcador com, no máximo, 15 caracteres.", 3},
      {"19 new recipient's data", onRequest,
       [](Submission& s, Database&) {
         // Type PF makes the number be judged as a CPF.
         newParty(s.recipient, "MARIA DA SILVA", "11144477736");
         s.recipient.type = Variant("PF");
       },
       "O CPF informado não é válido", 3},
      {"19 recipient", onRequest, [](Submission& s, Database&) { s.recipient.id = Variant(""); },
       "Preencha Destinatário", 3},
      {"19 recipient's address", onRequest,
       [](Submission& s, Database&) { s.recipient.addressId = Variant("-2"); },
       "Endereço de Destinatário deve ser igual ou maior que 0", 3},
      {"19 recipient's state registration", onRequest,
       [](Submission& s, Database&) { s.recipient.stateRegistration = Variant(""); },
       "Preencha Inscr Est. do Destinatário", 3},
      {"20 recipient is the shipper", onRequest,
       [](Submission& s, Database&) {
         // "01" and a padded " 110042490114 " still match the shipper's "1" and "110042490114",
         // and the address 5 differs from the shipper's 1. The rule holds anyway, so the IDs are
         // compared as numbers, the registrations trimmed, and the addresses not at all.
         s.recipient.id = Variant("01");
         s.recipient.addressId = Variant("5");
         s.recipient.stateRegistration = Variant(" 110042490114 ");
       },
       "O Destinatário não pode ser igual ao Embarcador.", 3},
      {"21 recipient not on the proposal's list", onRequest,
       [](Submission& s, Database&) {
         // Recipient 4 at address 4 is not on proposal 1's list, so the list query (the fourth
         // command) is the last to run.
         s.recipient.id = Variant("4");
         s.recipient.addressId = Variant("4");
       },
       "O Destinatário informado não consta da lista de destinatários da proposta comercial "
       "deste booking.",
       4},
      {"23 volume check", onScheduling,
       [](Submission&, Database& db) {
         // The volume procedure returns no row, and a missing row is itself the failure this rule
         // reports.
         db.replaceBody("SP_512_CON_UNIDADE_COBRANCA_PROP_PA",
                        "SELECT 'S' AS FLAG_CONSISTE_VOLUME WHERE 1 = 0;");
       },
       "Problemas na verificação da consistência do Volume. Contacte o administrador do sistema.",
       5},
      {"24 no matrix", onRequest, [](Submission& s, Database&) { s.invoices = Variant("x"); },
       "Informe ao menos uma Nota Fiscal para efetuar a gravação.", 4},
      {"24 no filled row", onRequest,
       [](Submission& s, Database&) {
         // Zeros in columns 4 to 9, a 3 in column 10 and an all-empty row: neither row counts as
         // filled, so the message is the same as for no matrix at all.
         Row zeros;
         for (int c = 4; c <= 9; ++c) zeros.c[c] = Variant("0");
         zeros.c[10] = Variant("3");
         s.invoices = matrixOf({zeros, Row{}});
       },
       "Informe ao menos uma Nota Fiscal para efetuar a gravação.", 4},
      {"26 final port", onRequest,
       [](Submission&, Database& db) { db.replaceBody("SP_512_BUSCA_FLAG_PTO_FINAL_PA", kRaises); },
       "Problema na Consulta do Porto. Contacte o Administrador do Sistema.", 5},
      {"27 recipient quantity", onRequest,
       [](Submission&, Database& db) {
         // A nonzero retorno makes the check answer with the procedure's own Msg_Ret.
         db.replaceBody("SP_512_CONSISTE_QTDE_DEST_PA1",
                        "SELECT 1 AS retorno, 'Container lotado.' AS Msg_Ret;");
       },
       "Container lotado.", 6},
      {"28.1 invoice number", onRequest,
       [](Submission& s, Database&) { s.cell(1, 1) = Variant("NF-70020000"); },
       "Preencha Nota Fiscal - Linha 2  com, no máximo, 10 caracteres.", 6},
      {"28.2 series", onRequest,
       [](Submission& s, Database&) { s.cell(2, 1) = Variant("12345678901"); },
       "Preencha Série - Linha 2  com, no máximo, 10 caracteres.", 6},
      {"28.3 kind of goods", onRequest,
       [](Submission& s, Database&) { s.cell(3, 1) = Variant(""); },
       "Preencha Tipo de Mercadoria - Linha 2 ", 6},
      {"28.4 NCM", onRequest, [](Submission& s, Database&) { s.cell(4, 1) = Variant("84a7"); },
       "Preencha NCM - Linha 2  com valor numérico", 6},
      {"28.5 NCM of three digits", onRequest,
       [](Submission& s, Database&) { s.cell(4, 1) = Variant("123"); },
       "O campo NCM da linha 2 deve conter 4 dígitos.", 6},
      {"28.6 NCM not resolved", onRequest,
       [](Submission& s, Database&) { s.cell(14, 1) = Variant(""); },
       "Informe um código NCM válido para o campo da linha 2", 6},
      {"28.7 weight", onRequest, [](Submission& s, Database&) { s.cell(5, 1) = Variant(""); },
       "Preencha Peso Carga - Linha 2 ", 6},
      {"28.8 volume", onRequest, [](Submission& s, Database&) { s.cell(6, 1) = Variant("100"); },
       "Volume - Linha 2  deve ser igual ou menor que 99,99", 6},
      {"28.9 value of the goods", onRequest,
       [](Submission& s, Database&) { s.cell(7, 1) = Variant("-1"); },
       "Valor Mercadoria - Linha 2  deve ser igual ou maior que 0", 6},
      {"28.10 insured value", onRequest,
       [](Submission& s, Database&) { s.cell(8, 1) = Variant(""); },
       "Preencha Valor Averb. Seguro - Linha 2 ", 6},
      {"28.11 packages", onRequest, [](Submission& s, Database&) { s.cell(9, 1) = Variant("1,5"); },
       "O campo Número de Volumes - Linha 2  não permite a digitação de números com casas "
       "decimais(,)",
       6},
      {"28.12.1 no vehicles", onRequest,
       [](Submission& s, Database& db) {
         withVehicles(s, db);
         // An empty cell on a row under a vehicle-requiring proposal is reported with the row
         // number glued on ("linha2").
         s.cell(13, 1) = Variant("");
       },
       "Nenhum item de veiculo informado para a linha2", 6},
      {"28.12.2 mark", onRequest,
       [](Submission& s, Database& db) {
         withVehicles(s, db);
         // Column 1 of the vehicle matrix is the mark, and row 2 is the third vehicle, hence
         // "Linha3"; 31 characters is one over the limit.
         s.cell(13, 1).array()(1, 2) = Variant(std::string(31, 'M'));
       },
       "Preencha Marca - Linha3 com, no máximo, 30 caracteres.", 6},
      {"28.12.2 counter-mark", onRequest,
       [](Submission& s, Database& db) {
         withVehicles(s, db);
         // A counter-mark of blanks only counts as empty.
         s.cell(13, 0).array()(2, 0) = Variant(" ");
       },
       "Preencha Contramarca - Linha1", 6},
      {"28.12.2 chassis", onRequest,
       [](Submission& s, Database& db) {
         withVehicles(s, db);
         // Column 3 holds the chassis; 21 characters exceed the 20 allowed.
         s.cell(13, 1).array()(3, 0) = Variant("9BFZZZ377VT0042520000");
       },
       "Preencha Chassis - Linha1 com, no máximo, 20 caracteres.", 6},
      {"29 repeated number", onRequest,
       [](Submission& s, Database&) { s.cell(1, 1) = Variant(" NF-7001"); },
       "A Nota Fiscal NF-7001 - Linha 2 já está cadastrada para este Embarcador/Destinatário. ", 6},
      {"30 number registered in another container", onRequest,
       [](Submission& s, Database&) { s.cell(1, 1) = Variant("000098"); },
       "A Nota Fiscal 000098 já está cadastrada para este Embarcador em outro container.", 7},
  };
  return cases;
}

// Each case breaks one rule of a valid registration: the check answers that rule's message,
// and no command after the rule's own ran.
class StopsAtTheFirstRuleThatFails : public testing::TestWithParam<RuleCase> {};

// Each break runs on a fresh database, so replaced bodies and updated rows never leak into another
// case.
TEST_P(StopsAtTheFirstRuleThatFails, MessageAndCommands) {
  const RuleCase& c = GetParam();
  checkdigit::registerClass();
  test::DecimalSeparator comma(',');
  Database db;
  Submission s = c.base();
  // The full list is taken before the break, because "5 booking" empties bookingId and would
  // otherwise select the scheduling list.
  const std::vector<std::string> full =
      proceduresOf(s.bookingId == Variant("1") ? kOnRequest : kOnScheduling);
  c.breakIt(s, db);
  // The recorder starts after the break, so the break's own DROP, CREATE and UPDATE statements are
  // not counted.
  AllCommands all;
  RoutineCall call(db);
  EXPECT_FALSE(check(call, s));
  EXPECT_EQ(call.msg, Variant(c.message));
  // The first c.commands procedures of the base, plus the broken rule's own extra call when the
  // base never makes it.
  std::vector<std::string> expected(full.begin(), full.begin() + c.commands);
  if (c.extra) expected.push_back(c.extra);
  EXPECT_EQ(proceduresOf(all.commands()), expected);
}

INSTANTIATE_TEST_SUITE_P(RegistrationCheck, StopsAtTheFirstRuleThatFails,
                         testing::ValuesIn(ruleCases()),
                         test::namedBy([](const RuleCase& c) { return c.rule; }));

// Two rules broken at once: the one that comes first answers. Each rule is paired with the
// next one on the same submission and with the last one (a rule checked too early shows there).
struct RulePair {
  // first comes before second in the check's order, and both share one base.
  std::size_t first, second;  // indexes into ruleCases()
};

std::vector<RulePair> rulePairs() {
  const std::vector<RuleCase>& rules = ruleCases();
  std::vector<RulePair> pairs;
  // Pairs with the same message are left out, since they cannot show which rule answered; rules 1
  // and 2 are an example. Pairs on different bases are left out because one submission cannot hold
  // both.
  for (std::size_t i = 0; i + 1 < rules.size(); ++i) {
    // The next rule of the last but one is the last: one pair.
    for (std::size_t j : std::set<std::size_t>{i + 1, rules.size() - 1})
      if (rules[i].base == rules[j].base && rules[i].message != rules[j].message)
        pairs.push_back({i, j});
  }
  return pairs;
}

class OfTwoBrokenRulesTheFirstAnswers : public testing::TestWithParam<RulePair> {};

// The later rule is broken first, so that where both touch one value the earlier rule's break
// stands.
TEST_P(OfTwoBrokenRulesTheFirstAnswers, Message) {
  // Indexes come from rulePairs on the same static list, so the references stay valid.
  const RuleCase& first = ruleCases()[GetParam().first];
  const RuleCase& second = ruleCases()[GetParam().second];
  checkdigit::registerClass();
  test::DecimalSeparator comma(',');
  Database db;
  Submission s = first.base();
  // For example, "28.1 invoice number" and "30 number registered in another container" both write
  // cell(1, 1). Breaking 30 first lets 28.1's value stand, so 28.1 must answer.
  second.breakIt(s, db);
  first.breakIt(s, db);
  RoutineCall call(db);
  EXPECT_FALSE(check(call, s));
  // Only the message is compared, because the second break may add its own commands before the
  // first rule fails.
  EXPECT_EQ(call.msg, Variant(first.message));
}

INSTANTIATE_TEST_SUITE_P(RegistrationCheck, OfTwoBrokenRulesTheFirstAnswers,
                         testing::ValuesIn(rulePairs()), test::namedBy([](const RulePair& p) {
                           // The name joins both rule labels, so each pair shows up by the rules
                           // it breaks.
                           return std::string(ruleCases()[p.first].rule) + " with " +
                                  ruleCases()[p.second].rule;
                         }));

}  // namespace
}  // namespace nfpa
