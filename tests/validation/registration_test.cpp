// The check of a whole registration: its rules in order, what it writes back, the branches
// the booking's proposal opens, and its trap.
#include "validation/registration.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "checkdigit/check_digit.h"
#include "drivers/driver.h"
#include "platform/automation.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using testing::Database;
using testing::RoutineCall;

// Every command any session receives while the guard lives, the volume check's own
// connection included.
class AllCommands {
 public:
  const std::vector<std::string>& commands() const { return commands_; }

 private:
  std::vector<std::string> commands_;
  drivers::TraceScope tracing_{[this](std::string_view c) { commands_.emplace_back(c); }};
};

// The procedure (or table) a command names: the word after EXEC, EXECUTE, {call or From.
std::string procedureOf(const std::string& command) {
  if (command.starts_with("{call ")) return command.substr(6, command.find('(') - 6);
  std::istringstream words(command);
  std::string word, previous;
  while (words >> word) {
    if (previous == "EXEC" || previous == "EXECUTE" || previous == "From" || previous == "FROM")
      return word;
    previous = word;
  }
  return command;
}

// The procedures the commands name, leaving out the log writer's rows.
std::vector<std::string> proceduresOf(const std::vector<std::string>& commands) {
  std::vector<std::string> names;
  for (const std::string& c : commands)
    if (!c.starts_with("INSERT INTO LOG_MSG")) names.push_back(procedureOf(c));
  return names;
}

// One invoice row: columns 0 to 14.
struct Row {
  Variant c[15];
};

Row invoice(const char* number) {
  Row r;
  r.c[1] = Variant(number);
  r.c[2] = Variant("1");
  r.c[3] = Variant("Motores");
  r.c[4] = Variant("8407");
  r.c[5] = Variant("1200");
  r.c[6] = Variant("12");
  r.c[7] = Variant("50000");
  r.c[8] = Variant("50000");
  r.c[9] = Variant("10");
  r.c[14] = Variant("1");
  return r;
}

Variant matrixOf(const std::vector<Row>& rows, std::int32_t firstRow = 0) {
  SafeArray m({{0, 14}, {firstRow, firstRow + static_cast<std::int32_t>(rows.size()) - 1}});
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::int32_t c = 0; c <= 14; ++c)
      m(c, firstRow + static_cast<std::int32_t>(r)) = rows[r].c[c];
  return Variant(std::move(m));
}

// A vehicle matrix (column, row) of marks, counter-marks and chassis.
Variant vehicles(const std::vector<std::array<const char*, 3>>& rows) {
  SafeArray m({{0, 3}, {0, static_cast<std::int32_t>(rows.size()) - 1}});
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::int32_t c = 1; c <= 3; ++c)
      m(c, static_cast<std::int32_t>(r)) = Variant(rows[r][c - 1]);
  return Variant(std::move(m));
}

// The caller's variables of one registration.
struct Submission {
  struct Party {
    Party(const char* id, const char* addressId, const char* stateRegistration)
        : id(id), addressId(addressId), stateRegistration(stateRegistration) {}
    Variant id, addressId, stateRegistration, isNew{"N"}, name, type, cpfCnpj, address,
        municipalityId;
  };
  Variant requestId, schedulingId, serviceOrderId, bookingId, voyageId{"1"},
      containerNumber{"CSQU3054383"}, containerTypeId{"1"}, tare{"2230"}, seal1{"CM1234567"},
      seal2{"RF7654321"}, seal3{"MS0001122"}, redispatchFlag{"N"}, consigneeId, consigneeAddressId;
  Party shipper{"1", "1", "110042490114"};
  Party recipient{"2", "2", "053912345"};
  Variant invoices = matrixOf({invoice("NF-7001"), invoice("NF-7002")});
  Variant proposalType;

  mNFPA::Registration registration() {
    const auto party = [](Party& p) {
      return mNFPA::RegistrationParty{p.id,      p.addressId, p.stateRegistration,
                                      p.isNew,   p.name,      p.type,
                                      p.cpfCnpj, p.address,   p.municipalityId};
    };
    return {requestId,       schedulingId,
            serviceOrderId,  bookingId,
            voyageId,        containerNumber,
            containerTypeId, tare,
            seal1,           seal2,
            seal3,           redispatchFlag,
            consigneeId,     consigneeAddressId,
            party(shipper),  party(recipient),
            invoices};
  }
  Variant& cell(std::int32_t column, std::int32_t row) { return invoices.array()(column, row); }
};

// A full-container registration on request 1 of booking 1 (proposal 1: modal 2, recipients
// listed, NCM required): every check with a command runs except the volume check.
Submission onRequest() {
  Submission s;
  s.requestId = Variant("1");
  s.serviceOrderId = Variant("1");
  s.bookingId = Variant("1");
  return s;
}

// A fractional-cargo registration on scheduling 1 of booking 2 (proposal 2: type 94, charged
// by volume, NCM optional): the volume check runs, the container/invoice check does not.
Submission onScheduling() {
  Submission s;
  s.schedulingId = Variant("1");
  s.bookingId = Variant("2");
  s.recipient.addressId = Variant("5");
  return s;
}

bool check(RoutineCall& call, Submission& s) {
  return mNFPA::mConsiste_NF_PA(call.ctx, s.registration(), s.proposalType, call.msg);
}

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

TEST(RegistrationCheck, AValidRegistrationRunsEveryCheckInOrder) {
  checkdigit::registerClass();
  testing::DecimalSeparator comma(',');
  struct Case {
    const char* name;
    Submission (*make)();
    const std::vector<std::string>& commands;
    Variant proposalType;
  } cases[] = {
      {"OnRequest", onRequest, kOnRequest, Variant(std::int32_t{1})},
      {"OnScheduling", onScheduling, kOnScheduling, Variant(std::int32_t{94})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    Submission s = c.make();
    AllCommands all;
    RoutineCall call(db);
    EXPECT_TRUE(check(call, s)) << toText(call.msg);
    EXPECT_TRUE(call.msg.isEmpty());
    EXPECT_EQ(all.commands(), c.commands);
    EXPECT_EQ(s.proposalType, c.proposalType);
  }
}

// A party to register, with data that pass its checks.
void newParty(Submission::Party& p, const char* name, const char* cnpj) {
  p.isNew = Variant("S");
  p.id = Variant("");
  p.addressId = Variant("");
  p.stateRegistration = Variant("0019876543");
  p.name = Variant(name);
  p.type = Variant("PJ");
  p.cpfCnpj = Variant(cnpj);
  p.address = Variant("RUA DO PORTO, 10");
  p.municipalityId = Variant("1");
}

// Makes the system-parameter query fail for one parameter and answer the other.
void parameterFails(Database& db, int failing) {
  // The failing value is computed from the row (0 * ID), so that no engine can work it out
  // before it reads the row: a server folds constants when it plans the query.
  db.exec("DROP TABLE TAB_PARAMETRO_SISTEMA;");
  db.exec(
      "CREATE VIEW TAB_PARAMETRO_SISTEMA AS SELECT ID AS TAB_PARAMETRO_SISTEMA_ID, CASE "
      "WHEN ID = " +
      std::to_string(failing) +
      " THEN CAST(abs(-9223372036854775807 - 1 + 0 * ID) AS TEXT) ELSE 'S' END AS PARAMETRO "
      "FROM (SELECT 2112 AS ID UNION ALL SELECT 23023) t;");
}

constexpr const char* kRaises = "SELECT abs(-9223372036854775807 - 1) AS x;";

using Break = std::function<void(Submission&, Database&)>;

// Vehicles on the first two rows, under a proposal that requires them.
void withVehicles(Submission& s, Database& db) {
  db.exec("UPDATE PROPOSTA_COMERCIAL SET FLAG_VEIC = 'S' WHERE PROPOSTA_COMERCIAL_ID = 1;");
  s.cell(13, 0) = vehicles({{"FIAT", "CM-1", "9BWZZZ377VT004251"}});
  s.cell(13, 1) = vehicles(
      {{"FORD", "CM-2", "9BFZZZ377VT004252"}, {"", " ", ""}, {"VW", "CM-3", "9BWZZZ377VT004253"}});
}

// Each rule of the check, in order, with a way to break it on a valid submission.
struct RuleCase {
  const char* rule;
  Submission (*base)();
  Break breakIt;
  std::string message;
  std::size_t commands;         // how many of the base's commands ran
  const char* extra = nullptr;  // a command of the broken rule outside the base's
};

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
         s.redispatchFlag = Variant("S");
         s.consigneeId = Variant("0");
         s.consigneeAddressId = Variant("4");
       },
       "O campo Consignatário é obrigatório quando há Redespacho", 3},
      {"14.2 consignee address", onRequest,
       [](Submission& s, Database&) {
         s.redispatchFlag = Variant("S");
         s.consigneeId = Variant("4");
       },
       "O campo Endereço Consignatário é obrigatório quando há Redespacho", 3},
      {"15.1 new shipper's data", onRequest,
       [](Submission& s, Database&) {
         newParty(s.shipper, "NAVEGANTES COMERCIO LTDA", "11222333000182");
       },
       "O CNPJ informado não é válido", 3},
      {"15.2 new shipper's registration", onRequest,
       [](Submission& s, Database& db) {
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
         s.recipient.id = Variant("01");
         s.recipient.addressId = Variant("5");
         s.recipient.stateRegistration = Variant(" 110042490114 ");
       },
       "O Destinatário não pode ser igual ao Embarcador.", 3},
      {"21 recipient not on the proposal's list", onRequest,
       [](Submission& s, Database&) {
         s.recipient.id = Variant("4");
         s.recipient.addressId = Variant("4");
       },
       "O Destinatário informado não consta da lista de destinatários da proposta comercial "
       "deste booking.",
       4},
      {"23 volume check", onScheduling,
       [](Submission&, Database& db) {
         db.replaceBody("SP_512_CON_UNIDADE_COBRANCA_PROP_PA",
                        "SELECT 'S' AS FLAG_CONSISTE_VOLUME WHERE 1 = 0;");
       },
       "Problemas na verificação da consistência do Volume. Contacte o administrador do sistema.",
       5},
      {"24 no matrix", onRequest, [](Submission& s, Database&) { s.invoices = Variant("x"); },
       "Informe ao menos uma Nota Fiscal para efetuar a gravação.", 4},
      {"24 no filled row", onRequest,
       [](Submission& s, Database&) {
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
         s.cell(13, 1) = Variant("");
       },
       "Nenhum item de veiculo informado para a linha2", 6},
      {"28.12.2 mark", onRequest,
       [](Submission& s, Database& db) {
         withVehicles(s, db);
         s.cell(13, 1).array()(1, 2) = Variant(std::string(31, 'M'));
       },
       "Preencha Marca - Linha3 com, no máximo, 30 caracteres.", 6},
      {"28.12.2 counter-mark", onRequest,
       [](Submission& s, Database& db) {
         withVehicles(s, db);
         s.cell(13, 0).array()(2, 0) = Variant(" ");
       },
       "Preencha Contramarca - Linha1", 6},
      {"28.12.2 chassis", onRequest,
       [](Submission& s, Database& db) {
         withVehicles(s, db);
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
TEST(RegistrationCheck, StopsAtTheFirstRuleThatFails) {
  checkdigit::registerClass();
  testing::DecimalSeparator comma(',');
  for (const RuleCase& c : ruleCases()) {
    SCOPED_TRACE(c.rule);
    Database db;
    Submission s = c.base();
    const std::vector<std::string> full =
        proceduresOf(s.bookingId == Variant("1") ? kOnRequest : kOnScheduling);
    c.breakIt(s, db);
    AllCommands all;
    RoutineCall call(db);
    EXPECT_FALSE(check(call, s));
    EXPECT_EQ(call.msg, Variant(c.message));
    std::vector<std::string> expected(full.begin(), full.begin() + c.commands);
    if (c.extra) expected.push_back(c.extra);
    EXPECT_EQ(proceduresOf(all.commands()), expected);
  }
}

// Two rules broken at once: the one that comes first answers. Each rule is paired with the
// next one on the same submission and with the last one (a rule checked too early shows there).
// The later rule is broken first, so that where both touch one value the earlier rule's break
// stands.
TEST(RegistrationCheck, OfTwoBrokenRulesTheFirstAnswers) {
  checkdigit::registerClass();
  testing::DecimalSeparator comma(',');
  const std::vector<RuleCase>& rules = ruleCases();
  for (std::size_t i = 0; i + 1 < rules.size(); ++i) {
    for (std::size_t j : {i + 1, rules.size() - 1}) {
      const RuleCase& first = rules[i];
      const RuleCase& second = rules[j];
      if (j == i || first.base != second.base || first.message == second.message) continue;
      SCOPED_TRACE(std::string(first.rule) + " with " + second.rule);
      Database db;
      Submission s = first.base();
      second.breakIt(s, db);
      first.breakIt(s, db);
      RoutineCall call(db);
      EXPECT_FALSE(check(call, s));
      EXPECT_EQ(call.msg, Variant(first.message));
    }
  }
}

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
TEST(RegistrationCheck, BranchesOfTheProposalAndTheContainer) {
  checkdigit::registerClass();
  testing::DecimalSeparator comma(',');
  const std::string quantity =
      "EXECUTE SP_512_CONSISTE_QTDE_DEST_PA1 1, 1, 1, 1, 2, 2, '110042490114', '053912345', ";
  const auto withoutNcm = [](Submission& s) {
    for (std::int32_t r = 0; r <= 1; ++r) {
      s.cell(4, r) = Variant("");
      s.cell(14, r) = Variant("");
    }
  };
  struct Case {
    const char* name;
    std::function<void(Submission&, Database&)> change;
    bool accepted;
    std::string message;
    std::string quantityCommand;
    Variant proposalType = Variant(std::int32_t{1});
  } cases[] = {
      {"NoProposal: service order optional, NCM required",
       [&](Submission& s, Database&) {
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
       [&](Submission& s, Database&) {
         s.bookingId = Variant("12");
         s.serviceOrderId = Variant("");
         withoutNcm(s);
       },
       true, "",
       "EXECUTE SP_512_CONSISTE_QTDE_DEST_PA1 1, 12, 1, 1, 2, 2, '110042490114', '053912345', "
       "null"},
      {"NcmFlagS: NCM required", [&](Submission& s, Database&) { withoutNcm(s); }, false,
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
      {"A letter in the document column is no stored invoice",
       [](Submission& s, Database&) { s.cell(10, 1) = Variant("abc"); }, true, "",
       quantity + "null"},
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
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
}

// Line numbers are row indexes plus one, whatever the bounds; a vehicle's line number counts
// the vehicle rows of its invoice.
TEST(RegistrationCheck, LineNumbersFollowTheRowIndexes) {
  checkdigit::registerClass();
  testing::DecimalSeparator comma(',');
  Row broken = invoice("NF-7003");
  broken.c[3] = Variant("");
  struct Case {
    const char* name;
    std::int32_t firstRow;
    std::string message;
  } cases[] = {
      {"RowsFromZero", 0, "Preencha Tipo de Mercadoria - Linha 3 "},
      {"RowsFromOne", 1, "Preencha Tipo de Mercadoria - Linha 4 "},
      {"RowsFromTen", 10, "Preencha Tipo de Mercadoria - Linha 13 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    Submission s = onRequest();
    s.invoices = matrixOf({invoice("NF-7001"), invoice("NF-7002"), broken}, c.firstRow);
    RoutineCall call(db);
    EXPECT_FALSE(check(call, s));
    EXPECT_EQ(call.msg, Variant(c.message));
  }

  // The second vehicle of the fifth invoice.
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

// Stands in for the check-digit component to see how it is used: every instance is counted,
// and the numbers it is given are kept; the verdict is the real component's.
class CheckDigitSpy final : public Dispatch {
 public:
  static inline int created = 0, alive = 0;
  static inline std::vector<std::string> numbers;

  CheckDigitSpy() { ++created, ++alive; }
  ~CheckDigitSpy() override { --alive; }
  const std::vector<MethodInfo>& methods() const override { return real_.methods(); }
  Variant invoke(int dispid, std::span<Variant* const> args) override {
    numbers.push_back(toText(*args[3]));
    return real_.invoke(dispid, args);
  }
  using Dispatch::invoke;
  std::string typeName() const override { return "Container"; }

 private:
  checkdigit::ContainerCheckDigit real_;
};

TEST(RegistrationCheck, ACheckDigitComponentForEachCheckGivenTheNumberAsTyped) {
  registerClass(std::string(checkdigit::kClassId), std::string(checkdigit::kProgId),
                [] { return std::make_shared<CheckDigitSpy>(); });
  CheckDigitSpy::created = 0;
  CheckDigitSpy::numbers.clear();
  Database db;
  for (int call = 0; call < 2; ++call) {
    Submission s = onRequest();
    s.containerNumber = Variant("  CSQU3054383 ");  // 11 characters once trimmed
    RoutineCall routine(db);
    EXPECT_TRUE(check(routine, s)) << toText(routine.msg);
  }
  EXPECT_EQ(CheckDigitSpy::created, 2);
  EXPECT_EQ(CheckDigitSpy::alive, 0);
  EXPECT_EQ(CheckDigitSpy::numbers, (std::vector<std::string>{"  CSQU3054383 ", "  CSQU3054383 "}));

  // An own container is never judged.
  Submission own = onRequest();
  own.bookingId = Variant("13");
  own.requestId = Variant("");
  own.containerNumber = Variant("X");
  RoutineCall routine(db);
  EXPECT_TRUE(check(routine, own)) << toText(routine.msg);
  EXPECT_EQ(CheckDigitSpy::created, 2);
  checkdigit::registerClass();
}

// A run-time error anywhere ends in the trap: its failure text, the detail logged, and shown
// to user 1 only, with the rule's number as the step.
TEST(RegistrationCheck, RunTimeErrorsEndInTheTrap) {
  const std::string text =
      "Problema na Consistência do Cadastro de NFs do Posto Avançado. Contacte o "
      "Administrador do Sistema.";
  const auto narrow = [](std::int32_t lastColumn) {
    SafeArray m({{0, lastColumn}, {0, 0}});
    for (std::int32_t c = 0; c <= lastColumn; ++c) m(c, 0) = invoice("NF-7001").c[c];
    return Variant(std::move(m));
  };
  struct Case {
    const char* name;
    std::function<void(Submission&, Database&)> change;
    int step;
  } cases[] = {
      {"OneDimension",
       [](Submission& s, Database&) {
         s.invoices = Variant(SafeArray({{0, 14}}));
       },
       24},
      {"NoColumn10", [&](Submission& s, Database&) { s.invoices = narrow(9); }, 25},
      {"NoColumn13UnderVehicleFlagS",
       [&](Submission& s, Database& db) {
         db.exec("UPDATE PROPOSTA_COMERCIAL SET FLAG_VEIC = 'S' WHERE PROPOSTA_COMERCIAL_ID = 1;");
         s.invoices = narrow(12);
       },
       28},
      {"NoColumn14ForAnNcm", [&](Submission& s, Database&) { s.invoices = narrow(13); }, 28},
      {"VehiclesOfOneDimension",
       [](Submission& s, Database& db) {
         db.exec("UPDATE PROPOSTA_COMERCIAL SET FLAG_VEIC = 'S' WHERE PROPOSTA_COMERCIAL_ID = 1;");
         s.cell(13, 0) = Variant(SafeArray({{0, 3}}));
       },
       28},
      {"VehiclesWithoutChassisColumn",
       [](Submission& s, Database& db) {
         db.exec("UPDATE PROPOSTA_COMERCIAL SET FLAG_VEIC = 'S' WHERE PROPOSTA_COMERCIAL_ID = 1;");
         SafeArray v({{0, 2}, {0, 0}});
         v(1, 0) = Variant("FIAT");
         s.cell(13, 0) = Variant(std::move(v));
       },
       28},
      {"NoCheckDigitComponent",
       [](Submission&, Database&) { unregisterClass(checkdigit::kClassId, checkdigit::kProgId); },
       10},
  };
  for (const Case& c : cases) {
    for (const Variant& user : {Variant(7), Variant(1)}) {
      SCOPED_TRACE(std::string(c.name) + " user " + toText(user));
      checkdigit::registerClass();
      Database db;
      Submission s = onRequest();
      c.change(s, db);
      RoutineCall call(db, user);
      EXPECT_FALSE(check(call, s));
      const std::string msg = toText(call.msg);
      const std::string detailEnd = " No Nº " + std::to_string(c.step) + ")";
      if (toText(user) == "1") {
        EXPECT_TRUE(msg.starts_with(text + " - k512NFPA.mConsiste_NF_PA -(")) << msg;
        EXPECT_TRUE(msg.ends_with(detailEnd)) << msg;
      } else {
        EXPECT_EQ(msg, text);
      }
      const auto log = db.logRows();
      ASSERT_EQ(log.rows.size(), 1u);
      EXPECT_TRUE(toText(log.rows[0][3]).starts_with(text)) << debugString(log.rows[0][3]);
    }
  }
  checkdigit::registerClass();
}

}  // namespace
}  // namespace nfpa
