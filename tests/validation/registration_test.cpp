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
  AllCommands() {
    drivers::setTraceListener([this](std::string_view c) { commands_.emplace_back(c); });
  }
  ~AllCommands() { drivers::setTraceListener({}); }
  const std::vector<std::string>& commands() const { return commands_; }

 private:
  std::vector<std::string> commands_;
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
  db.exec("DROP TABLE TAB_PARAMETRO_SISTEMA;");
  db.exec("CREATE VIEW TAB_PARAMETRO_SISTEMA AS SELECT " + std::to_string(failing) +
          " AS TAB_PARAMETRO_SISTEMA_ID, abs(-9223372036854775807 - 1) AS PARAMETRO "
          "UNION ALL SELECT " +
          std::to_string(failing == 2112 ? 23023 : 2112) + ", 'S';");
}

constexpr const char* kRaises = "SELECT abs(-9223372036854775807 - 1) AS x;";

// Each case breaks one rule of a valid registration: the check answers that rule's message,
// and no command after the rule's own ran.
TEST(RegistrationCheck, StopsAtTheFirstRuleThatFails) {
  checkdigit::registerClass();
  testing::DecimalSeparator comma(',');
  using Break = std::function<void(Submission&, Database&)>;
  const auto withVehicles = [](Submission& s, Database& db) {
    db.exec("UPDATE PROPOSTA_COMERCIAL SET FLAG_VEIC = 'S' WHERE PROPOSTA_COMERCIAL_ID = 1;");
    s.cell(13, 0) = vehicles({{"FIAT", "CM-1", "9BWZZZ377VT004251"}});
    s.cell(13, 1) = vehicles({{"FORD", "CM-2", "9BFZZZ377VT004252"},
                              {"", " ", ""},
                              {"VW", "CM-3", "9BWZZZ377VT004253"}});
  };
  struct Case {
    const char* rule;
    Submission (*base)();
    Break breakIt;
    std::string message;
    std::size_t commands;         // how many of the base's commands ran
    const char* extra = nullptr;  // a command of the broken rule outside the base's
  } cases[] = {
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
         s.recipient.addressId = Variant("1");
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
                        "SELECT 'S' AS FLAG_CONSISTE_VOLUME WHERE 0;");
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
       [&](Submission& s, Database& db) {
         withVehicles(s, db);
         s.cell(13, 1) = Variant("");
       },
       "Nenhum item de veiculo informado para a linha2", 6},
      {"28.12.2 mark", onRequest,
       [&](Submission& s, Database& db) {
         withVehicles(s, db);
         s.cell(13, 1).array()(1, 2) = Variant(std::string(31, 'M'));
       },
       "Preencha Marca - Linha3 com, no máximo, 30 caracteres.", 6},
      {"28.12.2 counter-mark", onRequest,
       [&](Submission& s, Database& db) {
         withVehicles(s, db);
         s.cell(13, 0).array()(2, 0) = Variant(" ");
       },
       "Preencha Contramarca - Linha1", 6},
      {"28.12.2 chassis", onRequest,
       [&](Submission& s, Database& db) {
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
  for (const Case& c : cases) {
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

}  // namespace
}  // namespace nfpa
