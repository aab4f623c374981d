// The reference database's party registration and commercial proposal procedures, called
// through the engine on the demo data: what they answer, what they write, what they refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ado/ado.h"
#include "refdb/procedure_calls.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using namespace test;  // the fixtures of the reference procedures' tests

// The null Variant used for every column and answer value expected to be SQL null.
const Variant kNull = Variant::null();

// ---- SP_512_INC_PESSOA_END_PESSOA_NF_PA ------------------------------------------------------

const std::string kRegister = "EXEC SP_512_INC_PESSOA_END_PESSOA_NF_PA ";

// The demo holds parties 1 to 4 and addresses 1 to 5: new ones continue from there.
constexpr int kNewParty = 5;
// The new address id, one past the demo's addresses, next to kNewParty.
constexpr int kNewAddress = 6;

// Counts the rows of PESSOA; refused registrations must leave it at 4.
long parties(Database& db) {
  return test::countOf(db, "PESSOA");
}
// Counts the rows of ENDERECO_PESSOA; refused registrations must leave it at 5.
long addresses(Database& db) {
  return test::countOf(db, "ENDERECO_PESSOA");
}

TEST(RefdbPartyRegistration, WritesThePartyAndItsAddress) {
  Database db;
  // Both new rows are stamped with this time.
  FixedClock clock({2025, 3, 14, 9, 30, 5});
  // Arguments: name, type, CPF or CNPJ, state registration, address, municipality id, user.
  drivers::ResultSet answer =
      writeCall(db, kRegister +
                        "'METALURGICA RECIFE LTDA', 'PJ', '11.444.777/0001-61', ' 0321456-78 ', "
                        "'RUA DA AURORA, 120 - BOA VISTA', 4, 7");

  // Five columns: status, message, the two new ids and the registration as stored.
  EXPECT_EQ(upperNames(answer.columns),
            upperNames((std::vector<std::string>{"retorno", "msg_ret", "PESSOA_ID",
                                                 "ENDERECO_PESSOA_ID", "inscricao_estadual"})));
  // The answered registration is the trimmed value, punctuation kept.
  EXPECT_EQ(answer.rows.at(0),
            (std::vector<Variant>{0, kNull, kNewParty, kNewAddress, "0321456-78"}));
  // The CNPJ is stored as digits only, the CPF and RG columns stay null for a company, and the
  // registration keeps its hyphen.
  EXPECT_EQ(db.query("SELECT NOME, INDICATIVO_PF_PJ, PF_CPF, PF_RG, PJ_CGC, PJ_INSCR_ESTADUAL, "
                     "USUARIO_INTERNET_ID, DATA_INCLUSAO FROM PESSOA WHERE PESSOA_ID = 5")
                .rows,
            (Rows{{"METALURGICA RECIFE LTDA", "PJ", kNull, kNull, "11444777000161", "0321456-78", 7,
                   "2025-03-14 09:30:05"}}));
  // The address points at the new party; no CEP is taken, so it stays null.
  EXPECT_EQ(
      db.query("SELECT PESSOA_ID, ENDERECO, MUNICIPIO_ID, CEP, USUARIO_INTERNET_ID, "
               "DATA_INCLUSAO FROM ENDERECO_PESSOA WHERE ENDERECO_PESSOA_ID = 6")
          .rows,
      (Rows{{kNewParty, "RUA DA AURORA, 120 - BOA VISTA", 4, kNull, 7, "2025-03-14 09:30:05"}}));
  EXPECT_EQ(parties(db), 5);
  EXPECT_EQ(addresses(db), 6);
}

// Only the exact text 'PF' makes a natural person; lowercase, a leading blank, other text and null
// all become 'PJ'.
TEST(RefdbPartyRegistration, OnlyTypePfIsANaturalPerson) {
  struct Case {
    std::string type;
    std::string number;
    std::string stored;
    Variant cpf, cnpj;
  } cases[] = {
      {"'PF'", "'529.982.247-25'", "PF", "52998224725", kNull},
      {"'PJ'", "'11444777000161'", "PJ", kNull, "11444777000161"},
      {"'pf'", "'11444777000161'", "PJ", kNull, "11444777000161"},
      {"' PF'", "'11444777000161'", "PJ", kNull, "11444777000161"},
      {"'XX'", "'11444777000161'", "PJ", kNull, "11444777000161"},
      {"null", "'11444777000161'", "PJ", kNull, "11444777000161"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // A fresh database per case, so the party is always id 5.
    Database db;
    drivers::ResultSet answer = writeCall(db, kRegister + "'FULANO DE TAL', " + c.type + ", " +
                                                  c.number + ", 'ISENTO', 'RUA A, 1', 1, 7");
    expectAccepted(answer);
    EXPECT_EQ(valueOf(answer, "PESSOA_ID"), Variant(kNewParty));
    // The CPF is also stripped to digits; the number goes into one tax column only, and the other
    // stays null.
    EXPECT_EQ(
        db.query("SELECT INDICATIVO_PF_PJ, PF_CPF, PJ_CGC FROM PESSOA WHERE PESSOA_ID = 5").rows,
        (Rows{{c.stored, c.cpf, c.cnpj}}));
  }
}

TEST(RefdbPartyRegistration, RefusesAndWritesNothing) {
  // Each is one over its limit: name 40, address 45, registration 20.
  const std::string n41(41, 'N'), a46(46, 'A'), ie21(21, '1');
  struct Case {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"'', 'PJ', '11444777000161', '123', 'RUA A, 1', 1, 7",
       "Informe o nome do Embarcador/Destinatário."},
      {"null, 'PJ', '11444777000161', '123', 'RUA A, 1', 1, 7",
       "Informe o nome do Embarcador/Destinatário."},
      {"'" + n41 + "', 'PJ', '11444777000161', '123', 'RUA A, 1', 1, 7",
       "O nome do Embarcador/Destinatário deve ter no máximo 40 caracteres."},
      {"'FULANO', 'PF', '5299822472', '123', 'RUA A, 1', 1, 7",
       "O CPF informado deve ter 11 dígitos."},
      {"'FULANO', 'PF', '11444777000161', '123', 'RUA A, 1', 1, 7",
       "O CPF informado deve ter 11 dígitos."},
      {"'FULANO', 'PF', '5299822472X', '123', 'RUA A, 1', 1, 7",
       "O CPF informado deve ter 11 dígitos."},
      {"'FULANO', 'PJ', '52998224725', '123', 'RUA A, 1', 1, 7",
       "O CNPJ informado deve ter 14 dígitos."},
      {"'FULANO', 'PJ', '1144477700016A', '123', 'RUA A, 1', 1, 7",
       "O CNPJ informado deve ter 14 dígitos."},
      {"'FULANO', 'PJ', null, '123', 'RUA A, 1', 1, 7", "O CNPJ informado deve ter 14 dígitos."},
      {"'FULANO', 'PJ', '11444777000161', '" + ie21 + "', 'RUA A, 1', 1, 7",
       "A Inscrição Estadual deve ter no máximo 20 caracteres."},
      {"'FULANO', 'PJ', '11444777000161', '123', '   ', 1, 7",
       "Informe o endereço do Embarcador/Destinatário."},
      {"'FULANO', 'PJ', '11444777000161', '123', '" + a46 + "', 1, 7",
       "O endereço do Embarcador/Destinatário deve ter no máximo 45 caracteres."},
      {"'FULANO', 'PJ', '11444777000161', '123', 'RUA A, 1', 99, 7", "Município não cadastrado."},
      {"'FULANO', 'PJ', '11444777000161', '123', 'RUA A, 1', null, 7", "Município não cadastrado."},
      // Parties 1 and 3 of the demo, however their numbers are typed.
      {"'OUTRO NOME', 'PJ', '11222333000181', '110042490114', 'RUA A, 1', 1, 7",
       "Embarcador/Destinatário já cadastrado com este CPF/CNPJ e esta Inscrição Estadual."},
      {"'OUTRO NOME', 'PJ', '11.222.333/0001-81', ' 110.042.490.114', 'RUA A, 1', 1, 7",
       "Embarcador/Destinatário já cadastrado com este CPF/CNPJ e esta Inscrição Estadual."},
      {"'JOSE C. SILVA', 'PF', '111.444.777-35', 'ISENTO', 'RUA A, 1', 1, 7",
       "Embarcador/Destinatário já cadastrado com este CPF/CNPJ e esta Inscrição Estadual."},
      {"'JOSE C. SILVA', 'PF', '11144477735', 'isenta', 'RUA A, 1', 1, 7",
       "Embarcador/Destinatário já cadastrado com este CPF/CNPJ e esta Inscrição Estadual."},
      {"'JOSE C. SILVA', 'PF', '11144477735', '', 'RUA A, 1', 1, 7",
       "Embarcador/Destinatário já cadastrado com este CPF/CNPJ e esta Inscrição Estadual."},
  };
  // One database for every case; the counts below prove that no party or address was written by
  // any of them.
  Database db;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    drivers::ResultSet answer = writeCall(db, kRegister + c.arguments);
    expectRefused(answer, c.message);
    // On refusal, all three answered values are null.
    EXPECT_EQ(valueOf(answer, "PESSOA_ID"), kNull);
    EXPECT_EQ(valueOf(answer, "ENDERECO_PESSOA_ID"), kNull);
    EXPECT_EQ(valueOf(answer, "inscricao_estadual"), kNull);
    EXPECT_EQ(parties(db), 4);
    EXPECT_EQ(addresses(db), 5);
  }
}

// A duplicate needs both the same tax number and the same registration; changing only the
// registration makes a new party.
TEST(RefdbPartyRegistration, SameTaxNumberUnderAnotherStateRegistrationIsANewParty) {
  Database db;
  // Shipper 1's CNPJ with the registration of another establishment, and recipient 3's CPF as a
  // rural producer with a registration of his own.
  drivers::ResultSet company =
      writeCall(db, kRegister +
                        "'INDUSTRIA PAULISTA - FILIAL', 'PJ', '11222333000181', '110042490999', "
                        "'RUA B, 2', 2, 7");
  drivers::ResultSet farmer =
      writeCall(db, kRegister +
                        "'JOSE CARLOS DA SILVA', 'PF', '11144477735', '79.123.456-0', "
                        "'SITIO BOA ESPERANCA', 3, 7");
  // Ids continue in call order: company 5 with address 6, then farmer 6 with address 7.
  EXPECT_EQ(company.rows.at(0), (std::vector<Variant>{0, kNull, 5, 6, "110042490999"}));
  // The registration is answered with its dots and hyphen, as sent.
  EXPECT_EQ(farmer.rows.at(0), (std::vector<Variant>{0, kNull, 6, 7, "79.123.456-0"}));
}

// After the first registration, repeats are refused whatever the name, address, municipality or
// user.
TEST(RefdbPartyRegistration, ANewPartyIsRegisteredOnce) {
  Database db;
  const std::string party = "'METALURGICA RECIFE LTDA', 'PJ', '11444777000161', '0321456-78', ";
  expectAccepted(writeCall(db, kRegister + party + "'RUA DA AURORA, 120', 4, 7"));
  // Sent again, with another address or with the numbers formatted: the same party.
  for (const std::string& again :
       {party + "'RUA DA AURORA, 120', 4, 7", party + "'OUTRA RUA, 5', 1, 9",
        std::string("'METALURGICA RECIFE', 'PJ', '11.444.777/0001-61', "
                    "'032145678', 'RUA DA AURORA, 120', 4, 7")}) {
    SCOPED_TRACE(again);
    expectRefused(
        writeCall(db, kRegister + again),
        "Embarcador/Destinatário já cadastrado com este CPF/CNPJ e esta Inscrição Estadual.");
  }
  // Only the first call wrote, so there is one more party and one more address than in the demo.
  EXPECT_EQ(parties(db), 5);
  EXPECT_EQ(addresses(db), 6);
}

// ---- SP_512_CON_PROP_PA ----------------------------------------------------------------------

TEST(RefdbProposalLookup, FlagsOfTheProposalBehindTheBooking) {
  // Each case looks up a booking and expects exactly one row with the proposal's flags.
  struct Case {
    int booking;
    std::vector<Variant> row;  // own container, modal, type, vehicles, NCM, family
  } cases[] = {
      {1, {"N", 2, 1, "N", "S", 1}},    {2, {"N", 1, 94, "N", "N", 1}},
      {11, {"N", 1, 1, "S", "S", 10}},  {12, {"N", 1, 1, "N", "N", 1}},
      {13, {"S", 1, 95, "N", "S", 44}}, {14, {"N", 2, 1, "N", "S", 1}},
  };
  // One database for all cases; the procedure is only queried.
  Database db;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.booking);
    drivers::ResultSet answer = db.query("EXEC SP_512_CON_PROP_PA " + std::to_string(c.booking));
    EXPECT_EQ(upperNames(answer.columns),
              upperNames((std::vector<std::string>{
                  "flag_container_proprio", "TAB_TIPO_MODAL_TRANSPORTE_ID", "tipo_proposta_id",
                  "flag_veic", "flag_ncm", "familia_produto_id"})));
    EXPECT_EQ(answer.rows, (Rows{c.row}));
  }
}

TEST(RefdbProposalLookup, NoRowWithoutABooking) {
  Database db;
  // 3 is a proposal, not a booking.
  for (const char* booking : {"99", "null", "3", "0"}) {
    SCOPED_TRACE(booking);
    // A booking that is unknown, null, zero, or a proposal id such as 3 answers an empty result
    // set, not an error row.
    EXPECT_TRUE(db.query(std::string("EXEC SP_512_CON_PROP_PA ") + booking).rows.empty());
  }
}

// ---- SP_512_CONSISTE_LISTA_DEST_PROP_PA ------------------------------------------------------

const std::string kNotListed =
    "O Destinatário informado não consta da lista de destinatários da proposta comercial deste "
    "booking.";
// Answered when the recipient is on the list only for other addresses, or when the address is
// null.
const std::string kAddressNotListed =
    "O endereço do Destinatário informado não consta da lista de destinatários da proposta "
    "comercial deste booking.";

// Runs the check and asserts its shape: two columns and exactly one row whether it accepts or
// refuses; the caller then checks the values.
drivers::ResultSet checkRecipient(Database& db, const std::string& arguments) {
  drivers::ResultSet answer = db.query("EXECUTE SP_512_CONSISTE_LISTA_DEST_PROP_PA " + arguments);
  EXPECT_EQ(upperNames(answer.columns),
            upperNames((std::vector<std::string>{"retorno", "Msg_Ret"})));
  EXPECT_EQ(answer.rows.size(), 1u);
  return answer;
}

// A booking whose proposal lists no recipients accepts anyone, and so do an unknown booking and a
// null booking.
TEST(RefdbRecipientList, OnlyAListedRecipientAndAddressPass) {
  // Proposal 1 (booking 1) lists recipient 2 at address 2 and recipient 3 at any of its
  // addresses; proposal 6 (booking 14) lists recipient 2 at any address; the others list none.
  struct Case {
    std::string arguments;  // booking, recipient, recipient's address
    std::string message;    // empty: accepted
  } cases[] = {
      {"1,2,2", ""},
      {"1,2,5", kAddressNotListed},
      {"1,2,null", kAddressNotListed},
      {"1,3,3", ""},
      {"1,3,null", ""},
      {"1,3,4", kAddressNotListed},  // address 4 is not recipient 3's
      {"1,4,4", kNotListed},
      {"1,1,1", kNotListed},
      {"1,null,null", kNotListed},
      {"14,2,2", ""},
      {"14,2,5", ""},
      {"14,3,3", kNotListed},
      {"2,4,4", ""},
      {"11,1,1", ""},
      {"12,null,null", ""},
      {"99,4,4", ""},
      {"null,4,4", ""},
  };
  // One database for all cases; the check writes nothing that a later case could see.
  Database db;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    drivers::ResultSet answer = checkRecipient(db, c.arguments);
    if (c.message.empty())
      expectAccepted(answer);
    else
      expectRefused(answer, c.message);
  }
}

// The list is read at each call, so edits to PROPOSTA_DESTINATARIO change the next answer.
TEST(RefdbRecipientList, TheListIsReadFromTheProposal) {
  Database db;
  expectRefused(checkRecipient(db, "1, 4, 4"), kNotListed);
  expectAccepted(checkRecipient(db, "2, 4, 4"));

  // Proposal 1 loses its list and accepts anyone; proposal 2 gains one naming address 4.
  db.exec("DELETE FROM PROPOSTA_DESTINATARIO WHERE PROPOSTA_COMERCIAL_ID = 1");
  db.exec(
      "INSERT INTO PROPOSTA_DESTINATARIO (PROPOSTA_COMERCIAL_ID, DESTINATARIO_ID, "
      "END_DESTINATARIO_ID) VALUES (2, 4, 4)");
  expectAccepted(checkRecipient(db, "1, 4, 4"));
  expectAccepted(checkRecipient(db, "2, 4, 4"));
  // Once proposal 2 has a list, recipients outside it are refused, and a null address fails
  // against an entry that names address 4.
  expectRefused(checkRecipient(db, "2, 2, 2"), kNotListed);
  expectRefused(checkRecipient(db, "2, 4, null"), kAddressNotListed);
}

// ---- SP_512_CON_UNIDADE_COBRANCA_PROP_PA -----------------------------------------------------

struct ChargingCase {
  // Variants so that a null booking or scheduling can be passed.
  Variant booking, scheduling;
  // Expected columns in the order the procedure answers them.
  std::vector<Variant> row;  // unit of charging, its description, volume flag; empty: no row
};

// Shared by the EXEC test and the named-parameter test, so both call styles must give the same
// answers.
const std::vector<ChargingCase>& chargingCases() {
  // For booking 13 the row still comes back, with null unit columns and flag "N".
  static const std::vector<ChargingCase> cases = {
      {1, kNull, {1, "Por contêiner", "N"}},
      {2, kNull, {2, "Por metro cúbico", "S"}},
      {12, kNull, {3, "Por tonelada", "N"}},
      {14, kNull, {2, "Por metro cúbico", "S"}},
      {13, kNull, {kNull, kNull, "N"}},          // a proposal without a unit of charging
      {11, 1, {1, "Por contêiner", "N"}},        // the booking wins over the scheduling
      {kNull, 1, {2, "Por metro cúbico", "S"}},  // the scheduling's booking
      {kNull, 2, {3, "Por tonelada", "N"}},      // the scheduling's own proposal
      {99, kNull, {}},
      {99, 1, {}},  // an unknown booking does not fall back on the scheduling
      {kNull, 99, {}},
      {kNull, kNull, {}},
  };
  return cases;
}

// Renders a case value as an SQL literal: null, or its decimal int32.
std::string literal(const Variant& v) {
  return v.isNull() ? "null" : std::to_string(v.int32());
}

TEST(RefdbChargingUnit, UnitOfTheProposalThroughExec) {
  Database db;
  for (const ChargingCase& c : chargingCases()) {
    // Positional order: booking, scheduling, user 7.
    std::string call = "EXEC SP_512_CON_UNIDADE_COBRANCA_PROP_PA " + literal(c.booking) + ", " +
                       literal(c.scheduling) + ", 7";
    SCOPED_TRACE(call);
    drivers::ResultSet answer = db.query(call);
    EXPECT_EQ(upperNames(answer.columns),
              upperNames((std::vector<std::string>{
                  "TAB_UNIDADE_COBRANCA_ID", "DESC_UNIDADE_COBRANCA", "FLAG_CONSISTE_VOLUME"})));
    // An empty expected row means the procedure answers no row at all.
    EXPECT_EQ(answer.rows, c.row.empty() ? Rows{} : Rows{c.row});
  }
}

TEST(RefdbChargingUnit, UnitOfTheProposalThroughNamedParameters) {
  // As the component calls it: a command of type stored procedure with three integer
  // parameters, bound by name (here given in another order than the procedure's).
  Database db;
  for (const ChargingCase& c : chargingCases()) {
    SCOPED_TRACE(literal(c.booking) + ", " + literal(c.scheduling));
    Command command;
    // Binds the command to the test database through its Variant connection.
    command.ActiveConnection = db.variant();
    command.CommandText = "SP_512_CON_UNIDADE_COBRANCA_PROP_PA";
    command.CommandType = adCmdStoredProc;
    // Parameters are added in reverse of the positional order, so only binding by name can route
    // them correctly.
    command.Parameters().push_back(
        command.CreateParameter("usuario_internet_id", adInteger, adParamInput, 0, Variant(7)));
    command.Parameters().push_back(
        command.CreateParameter("agendamento_frac_id", adInteger, adParamInput, 0, c.scheduling));
    command.Parameters().push_back(
        command.CreateParameter("booking_id", adInteger, adParamInput, 0, c.booking));
    // Executing gives a recordset that must be open even when it has no row.
    Recordset rs = command.Execute();
    ASSERT_EQ(rs.State(), adStateOpen);
    if (c.row.empty()) {
      // An open but empty recordset is at Eof straight away.
      EXPECT_TRUE(rs.Eof());
      continue;
    }
    ASSERT_FALSE(rs.Eof());
    // Only the flag and the unit id are checked here; the description is covered by the EXEC test.
    EXPECT_EQ(rs.Fields("FLAG_CONSISTE_VOLUME"), c.row[2]);
    EXPECT_EQ(rs.Fields("TAB_UNIDADE_COBRANCA_ID"), c.row[0]);
  }
}

}  // namespace
}  // namespace nfpa
