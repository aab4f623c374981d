// Wiring and failure forms of the party and proposal wrappers: distinct arguments and answer
// values, the exact command and option set, every column in its own out-value, and each
// failure with its text and label.
#include <gtest/gtest.h>

#include "db/literals.h"
#include "db/trap.h"
#include "support/case_names.h"
#include "support/fixture.h"
#include "validation/party.h"
#include "validation/proposal.h"

namespace nfpa {
namespace {

using test::Database;
using test::reading;
using test::RoutineCall;
using test::valueOf;
using test::writing;

// Every answer column gets its own value and every input is distinct, so a swapped argument or
// out-value shows up as a mismatch.
TEST(PartyWiring, Registration) {
  Database db;
  // answerDistinct makes the procedure answer one row with these columns. retorno is fixed at 0,
  // and the other columns get values that valueOf reads back.
  auto answer = db.answerDistinct(
      "SP_512_INC_PESSOA_END_PESSOA_NF_PA",
      {{"retorno", "0"}, {"PESSOA_ID"}, {"ENDERECO_PESSOA_ID"}, {"inscricao_estadual"}});
  // The value given to RoutineCall becomes the command's last argument; the failure cases below
  // pass 1, and their command ends in 1.
  RoutineCall call(db, Variant(17));
  Variant ie("T11"), name("T12"), type("T13"), cpf("T14"), address("T15"), municipality(16);
  Variant personId, addressId, ieOut;
  // The out fields are bound to the local Variants, and those locals are compared after the call.
  mNFPA::RegisteredParty out{
      .personId = personId, .addressId = addressId, .stateRegistration = ieOut};
  ASSERT_TRUE(mNFPA::mInclui_Pessoa_Endereco_Pessoa(call.ctx,
                                                    {.stateRegistration = ie,
                                                     .name = name,
                                                     .type = type,
                                                     .cpfCnpj = cpf,
                                                     .address = address,
                                                     .municipalityId = municipality},
                                                    out, call.msg))
      << toText(call.msg);
  // The argument order is name, type, CPF/CNPJ, state registration, address, municipality, then
  // user. Text is quoted, numbers are not, and there is exactly one opening, for writing.
  EXPECT_EQ(db.openings(), std::vector<Opening>{writing(
                               "EXECUTE SP_512_INC_PESSOA_END_PESSOA_NF_PA 'T12', 'T13', 'T14', "
                               "'T11', 'T15', 16, 17")});
  EXPECT_EQ(personId, valueOf(answer, "PESSOA_ID"));
  EXPECT_EQ(addressId, valueOf(answer, "ENDERECO_PESSOA_ID"));
  EXPECT_EQ(ieOut, valueOf(answer, "inscricao_estadual"));
}

TEST(ProposalWiring, Lookup) {
  Database db;
  auto answer = db.answerDistinct("SP_512_CON_PROP_PA", {{"flag_container_proprio"},
                                                         {"TAB_TIPO_MODAL_TRANSPORTE_ID"},
                                                         {"tipo_proposta_id"},
                                                         {"flag_veic"},
                                                         {"flag_ncm"},
                                                         {"familia_produto_id"}});
  RoutineCall call(db);
  Variant own, modal, type, vehicle, ncm, family;
  mNFPA::ProposalData proposal{.ownContainer = own,
                               .modal = modal,
                               .type = type,
                               .vehicleFlag = vehicle,
                               .ncmFlag = ncm,
                               .family = family};
  // The proposal id 11 is the only argument, and the command is opened for reading as EXEC rather
  // than EXECUTE.
  ASSERT_TRUE(mNFPA::mConsulta_Proposta(call.ctx, Variant(11), proposal, call.msg));
  EXPECT_EQ(db.openings(), std::vector<Opening>{reading("EXEC SP_512_CON_PROP_PA 11")});
  EXPECT_EQ(own, valueOf(answer, "flag_container_proprio"));
  EXPECT_EQ(modal, valueOf(answer, "TAB_TIPO_MODAL_TRANSPORTE_ID"));
  EXPECT_EQ(type, valueOf(answer, "tipo_proposta_id"));
  EXPECT_EQ(vehicle, valueOf(answer, "flag_veic"));
  EXPECT_EQ(ncm, valueOf(answer, "flag_ncm"));
  EXPECT_EQ(family, valueOf(answer, "familia_produto_id"));
}

TEST(ProposalWiring, RecipientList) {
  Database db;
  auto answer =
      db.answerDistinct("SP_512_CONSISTE_LISTA_DEST_PROP_PA", {{"retorno", "1"}, {"Msg_Ret"}});
  RoutineCall call(db);
  EXPECT_FALSE(mNFPA::mVerifica_Lista_Dest_Proposta(call.ctx, Variant(11), Variant(12), Variant(13),
                                                    call.msg));
  EXPECT_EQ(db.openings(),
            std::vector<Opening>{reading("EXECUTE SP_512_CONSISTE_LISTA_DEST_PROP_PA 11,12,13")});
  EXPECT_EQ(call.msg, valueOf(answer, "Msg_Ret"));
}

// The booking and scheduling inputs, with the text the replaced procedure should echo back as
// booking/scheduling/user.
struct VolumeCase {
  const char* name;
  Variant booking, scheduling;
  const char* flag;
};

const VolumeCase kVolumeCases[] = {{"Numbers", Variant(11), Variant(12), "11/12/13"},
                                   {"TextAndEmptyText", Variant("11"), Variant(""), "11/null/13"},
                                   {"NumberAndNothing", Variant(11), Variant(), "11/null/13"}};

class VolumeCheckBindsByNameOnItsOwnConnection : public testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeCheckBindsByNameOnItsOwnConnection, Flag) {
  const VolumeCase& c = GetParam();
  Database db;
  // The replacement body echoes its named parameters, so the flag shows what was bound to each
  // name. Text "11" binds as 11, and both empty text and an empty Variant bind as null, which
  // COALESCE prints as null.
  db.replaceBody("SP_512_CON_UNIDADE_COBRANCA_PROP_PA",
                 "SELECT CAST(:booking_id AS TEXT) || '/' || "
                 "COALESCE(CAST(:agendamento_frac_id AS TEXT), 'null') || '/' || "
                 "CAST(:usuario_internet_id AS TEXT) AS FLAG_CONSISTE_VOLUME;");
  // Clearing after the replacement leaves in the trace only what the check itself runs on db.
  db.clearTrace();
  // 13 is the value bound to :usuario_internet_id, so it is the last part of each expected flag.
  RoutineCall call(db, Variant(13));
  Variant flag;
  ASSERT_TRUE(
      mNFPA::mConsiste_Volume_Tipo_Proposta(call.ctx, c.booking, c.scheduling, flag, call.msg))
      << toText(call.msg);
  EXPECT_EQ(flag, Variant(c.flag));
  // Nothing ran on the caller's connection.
  EXPECT_TRUE(db.trace().empty());
}

INSTANTIATE_TEST_SUITE_P(ProposalWiring, VolumeCheckBindsByNameOnItsOwnConnection,
                         testing::ValuesIn(kVolumeCases),
                         test::namedBy([](const VolumeCase& c) { return c.name; }));

TEST(ProposalChecks, VolumeCheckFailures) {
  Database db;
  // A body that returns no row, so the check must fail with its fixed text.
  db.replaceBody("SP_512_CON_UNIDADE_COBRANCA_PROP_PA",
                 "SELECT 'S' AS FLAG_CONSISTE_VOLUME WHERE 1 = 0;");
  {
    RoutineCall call(db);
    Variant flag("anterior");
    EXPECT_FALSE(
        mNFPA::mConsiste_Volume_Tipo_Proposta(call.ctx, Variant(1), Variant(), flag, call.msg));
    EXPECT_EQ(call.msg, Variant("Problemas na verificação da consistência do Volume. Contacte o "
                                "administrador do sistema."));
    // After this failure the flag keeps its earlier value and no log row is written.
    EXPECT_EQ(flag, Variant("anterior"));
    EXPECT_TRUE(db.logRows().rows.empty());
  }
  {
    // A connection string that does not open: the trap, with its own label and the command.
    RoutineCall call(db, Variant(1));
    // The check opens this connection string rather than using db, so a path that does not exist
    // makes the open fail.
    call.connection = Variant("Provider=SQLite;Data Source=/nao/existe/nfpa.db");
    Variant flag;
    EXPECT_FALSE(
        mNFPA::mConsiste_Volume_Tipo_Proposta(call.ctx, Variant(4), Variant(""), flag, call.msg));
    // The text between "-(" and ")" comes from the failed open, so only the prefix and the suffix
    // are compared. The suffix shows the command with the empty scheduling as null and user 1
    // last.
    const std::string msg = toText(call.msg);
    EXPECT_TRUE(
        msg.starts_with("Problema na Consulta do tipo de cobrança da proposta. Contacte o "
                        "Administrador do Sistema. - K512CA.mConsiste_Volume_Tipo_"
                        "Proposta -("))
        << msg;
    EXPECT_TRUE(msg.ends_with(")EXEC SP_512_CON_UNIDADE_COBRANCA_PROP_PA 4, null, 1 ")) << msg;
  }
}

// One way registration can fail: the procedure body used, the message the caller sees, and whether
// a log row is written.
struct FailureCase {
  const char* name;
  std::string body;
  std::string shown;  // to user 1
  bool logged;
};

std::vector<FailureCase> failureCases() {
  const std::string text =
      "Problema na inclusão dos dados do Embarcador/Destinatario. Contacte o Administrador do "
      "Sistema.";
  const std::string label = " - k512NFPA.mInclui_Pessoa_Endereco_Pessoa -(";
  const std::string command =
      "EXECUTE SP_512_INC_PESSOA_END_PESSOA_NF_PA 'N', 'PJ', '1', 'I', 'E', 2, 1";
  // A closed result and a missing row are wrapped in the fixed text, label and command, and both
  // are logged. A refusal with retorno 3 passes the procedure's msg_ret through unchanged and logs
  // nothing.
  return {
      {"closed", test::kClosedBody, text + label + " State = 0 ) : SQL = " + command, true},
      {"no row", "SELECT 0 AS retorno WHERE 1 = 0;",
       text + label + "Fim de Arquivo ) SQL = " + command, true},
      {"refused", "SELECT 3 AS retorno, 'Pessoa já cadastrada.' AS msg_ret;",
       "Pessoa já cadastrada.", false},
  };
}

class RegistrationFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(RegistrationFailures, MessageAndLog) {
  const FailureCase& c = GetParam();
  Database db;
  db.replaceBody("SP_512_INC_PESSOA_END_PESSOA_NF_PA", c.body);
  RoutineCall call(db, Variant(1));
  Variant ie("I"), name("N"), type("PJ"), cpf("1"), address("E"), municipality(2);
  // The out-values are preset so the test can see that a failed registration leaves them as they
  // were.
  Variant personId("p"), addressId("a"), ieOut("i");
  mNFPA::RegisteredParty out{
      .personId = personId, .addressId = addressId, .stateRegistration = ieOut};
  EXPECT_FALSE(mNFPA::mInclui_Pessoa_Endereco_Pessoa(call.ctx,
                                                     {.stateRegistration = ie,
                                                      .name = name,
                                                      .type = type,
                                                      .cpfCnpj = cpf,
                                                      .address = address,
                                                      .municipalityId = municipality},
                                                     out, call.msg));
  EXPECT_EQ(call.msg, Variant(c.shown));
  // Log rows are counted in the same database: one for a logged failure, none otherwise.
  EXPECT_EQ(db.logRows().rows.size(), c.logged ? 1u : 0u);
  EXPECT_EQ(personId, Variant("p"));
}

INSTANTIATE_TEST_SUITE_P(PartyWiring, RegistrationFailures, testing::ValuesIn(failureCases()),
                         test::namedBy([](const FailureCase& c) { return c.name; }));

}  // namespace
}  // namespace nfpa
