// Wiring and failure forms of the writing wrappers of parties and items, and of the proposal
// checks: distinct arguments and answer values, the exact command and option set, every
// column in its own out-value, and each logged failure with its text and label for users 7
// and 1.
#include <gtest/gtest.h>

#include "db/literals.h"
#include "db/trap.h"
#include "items/items.h"
#include "support/fixture.h"
#include "validation/party.h"
#include "validation/proposal.h"

namespace nfpa {
namespace {

using testing::Database;
using testing::reading;
using testing::RoutineCall;
using testing::valueOf;
using testing::writing;

TEST(PartyWiring, Registration) {
  Database db;
  auto answer = db.answerDistinct(
      "SP_512_INC_PESSOA_END_PESSOA_NF_PA",
      {{"retorno", "0"}, {"PESSOA_ID"}, {"ENDERECO_PESSOA_ID"}, {"inscricao_estadual"}});
  RoutineCall call(db, Variant(17));
  Variant ie("T11"), name("T12"), type("T13"), cpf("T14"), address("T15"), municipality(16);
  Variant personId, addressId, ieOut;
  ASSERT_TRUE(mNFPA::mInclui_Pessoa_Endereco_Pessoa(
      call.ctx, {ie, name, type, cpf, address, municipality}, personId, addressId, ieOut, call.msg))
      << toText(call.msg);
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
  ASSERT_TRUE(mNFPA::mConsulta_Proposta(call.ctx, Variant(11),
                                        {own, modal, type, vehicle, ncm, family}, call.msg));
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

TEST(ProposalWiring, VolumeCheckBindsByNameOnItsOwnConnection) {
  Database db;
  db.replaceBody("SP_512_CON_UNIDADE_COBRANCA_PROP_PA",
                 "SELECT CAST(:booking_id AS TEXT) || '/' || "
                 "COALESCE(CAST(:agendamento_frac_id AS TEXT), 'null') || '/' || "
                 "CAST(:usuario_internet_id AS TEXT) AS FLAG_CONSISTE_VOLUME;");
  db.clearTrace();
  struct Case {
    Variant booking, scheduling;
    const char* flag;
  } cases[] = {{Variant(11), Variant(12), "11/12/13"},
               {Variant("11"), Variant(""), "11/null/13"},
               {Variant(11), Variant(), "11/null/13"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    RoutineCall call(db, Variant(13));
    Variant flag;
    ASSERT_TRUE(
        mNFPA::mConsiste_Volume_Tipo_Proposta(call.ctx, c.booking, c.scheduling, flag, call.msg))
        << toText(call.msg);
    EXPECT_EQ(flag, Variant(c.flag));
    // Nothing ran on the caller's connection.
    EXPECT_TRUE(db.trace().empty());
  }
}

TEST(ProposalChecks, VolumeCheckFailures) {
  Database db;
  db.replaceBody("SP_512_CON_UNIDADE_COBRANCA_PROP_PA",
                 "SELECT 'S' AS FLAG_CONSISTE_VOLUME WHERE 1 = 0;");
  {
    RoutineCall call(db);
    Variant flag("anterior");
    EXPECT_FALSE(
        mNFPA::mConsiste_Volume_Tipo_Proposta(call.ctx, Variant(1), Variant(), flag, call.msg));
    EXPECT_EQ(call.msg, Variant("Problemas na verificação da consistência do Volume. Contacte o "
                                "administrador do sistema."));
    EXPECT_EQ(flag, Variant("anterior"));
    EXPECT_TRUE(db.logRows().rows.empty());
  }
  {
    // A connection string that does not open: the trap, with its own label and the command.
    RoutineCall call(db, Variant(1));
    call.connection = Variant("Provider=SQLite;Data Source=/nao/existe/nfpa.db");
    Variant flag;
    EXPECT_FALSE(
        mNFPA::mConsiste_Volume_Tipo_Proposta(call.ctx, Variant(4), Variant(""), flag, call.msg));
    const std::string msg = toText(call.msg);
    EXPECT_TRUE(
        msg.starts_with("Problema na Consulta do tipo de cobrança da proposta. Contacte o "
                        "Administrador do Sistema. - K512CA.mConsiste_Volume_Tipo_"
                        "Proposta -("))
        << msg;
    EXPECT_TRUE(msg.ends_with(")EXEC SP_512_CON_UNIDADE_COBRANCA_PROP_PA 4, null, 1 ")) << msg;
  }
}

// Each writing wrapper, called with distinct arguments, and the columns it reads.
struct WriterCase {
  const char* name;
  const char* procedure;
  std::vector<Database::Column> columns;  // the answer; "retorno" first
  std::string command;
  // Calls the wrapper; `id` receives what an insert reads back.
  bool (*call)(RoutineCall&, Variant& id);
  std::string failureText;    // of the state check
  std::string endOfDataText;  // of the end-of-data check
  std::string statusText;     // of the status check
  std::string stateLabel, endOfDataLabel, statusLabel;
};

const std::string kInclui =
    "Problema na Inclusão da Nota Fiscal. Contacte o Administrador do Sistema.";

std::vector<WriterCase> writers() {
  const std::string item = " - k512NFPA.mInclui_Item_NF_PA -(";
  const std::string alter = " - k512NFPA.mAltera_Item_NF_PA -(";
  const std::string remove = " - k512NFPA.mExclui_Item_NF_PA -(";
  const std::string vItem = " - k512NFPA.mInclui_Item_NF_Veic_PA -(";
  const std::string vAlter = " - k512NFPA.mAltera_Item_NF_Veic_PA -(";
  const std::string vRemove = " - k512NFPA.mExclui_Item_NF_Veic_PA -(";
  const std::string vehicleInsert =
      "Problema na Inclusão do Item da Nota Fiscal. Contacte o Administrador do Sistema.";
  const std::string vehicleAlter =
      "Problema na Alteração do Veiculo da Nota Fiscal PA. Contacte o Administrador do Sistema.";
  const std::string vehicleRemove =
      "Problema na exclusao do Veiculo da Nota Fiscal PA. Contacte o Administrador do Sistema.";
  const std::string itemRemove =
      "Problema na Exclusão do Item de Nota Fiscal. Contacte o Administrador do Sistema.";
  return {
      {"InsertItem",
       "SP_512_INC_ITEM_NF_PA1",
       {{"retorno", "0"}, {"item_nota_fiscal_id"}},
       "EXECUTE SP_512_INC_ITEM_NF_PA1 11, 'T12', 13, 'T14', 15, 7",
       [](RoutineCall& c, Variant& id) {
         return mNFPA::mInclui_Item_NF_PA(c.ctx, Variant(11), Variant("T12"), Variant(13),
                                          Variant("T14"), Variant(15), id, c.msg);
       },
       kInclui,
       kInclui,
       kInclui,
       item + " State = 0 ) : SQL = ",
       item + "Fim de Arquivo) : SQL = ",
       item + " Retorno <> 10 ) : SQL = "},
      {"AlterItem",
       "SP_512_ALT_ITEM_NF_PA1",
       {{"retorno", "0"}},
       "EXECUTE SP_512_ALT_ITEM_NF_PA1 11, 'T12', 13, 'T14', 15, 7",
       [](RoutineCall& c, Variant&) {
         return mNFPA::mAltera_Item_NF_PA(c.ctx, Variant(11), Variant("T12"), Variant(13),
                                          Variant("T14"), Variant(15), c.msg);
       },
       "Problema na Alteração do Item da Nota Fiscal. Contacte o Administrador do Sistema.",
       "Problema Alteração do Item da Nota Fiscal. Contacte o Administrador do Sistema.",
       "Problema na Alteração do Item da Nota Fiscal PA. Contacte o Administrador do Sistema.",
       alter + " State = 0 ) : SQL = ",
       alter + "Fim de Arquivo) : SQL = ",
       alter + " Retorno <> 10 ) : SQL = "},
      {"DeleteItem",
       "SP_512_EXC_ITEM_NF_PA",
       {{"retorno", "0"}},
       "EXECUTE SP_512_EXC_ITEM_NF_PA 11, 7",
       [](RoutineCall& c, Variant&) {
         return mNFPA::mExclui_Item_NF_PA(c.ctx, Variant(11), c.msg);
       },
       itemRemove,
       itemRemove,
       itemRemove,
       remove + " State = 0  :  No Nº 0)",
       remove + "Fim de Arquivo :  No Nº 0)",
       remove + " Retorno <> 10 :  No Nº 0)"},
      {"InsertVehicle",
       "SP_512_INC_ITEM_NF_VEIC_PA",
       {{"retorno", "0"}, {"item_nota_fiscal_id"}},
       "EXECUTE SP_512_INC_ITEM_NF_VEIC_PA 11, 'T12', 'T13', 'T14', 7",
       [](RoutineCall& c, Variant& id) {
         return mNFPA::mInclui_Item_NF_Veic_PA(c.ctx, Variant(11), Variant("T12"), Variant("T13"),
                                               Variant("T14"), id, c.msg);
       },
       vehicleInsert,
       vehicleInsert,
       vehicleInsert,
       vItem + " State = 0 ) : SQL = ",
       vItem + "Fim de Arquivo) : SQL = ",
       vItem + " Retorno <> 10 ) : SQL = "},
      {"AlterVehicle",
       "SP_512_ALT_ITEM_NF_VEIC_PA",
       {{"retorno", "0"}},
       "EXECUTE SP_512_ALT_ITEM_NF_VEIC_PA 11, 'T12', 'T13', 'T14', 7",
       [](RoutineCall& c, Variant&) {
         return mNFPA::mAltera_Item_NF_Veic_PA(c.ctx, Variant(11), Variant("T12"), Variant("T13"),
                                               Variant("T14"), c.msg);
       },
       vehicleAlter,
       vehicleAlter,
       vehicleAlter,
       vAlter + " State = 0 ) : SQL = ",
       vAlter + "Fim de Arquivo) : SQL = ",
       vAlter + " Retorno <> 10 ) : SQL = "},
      {"DeleteVehicle",
       "SP_512_EXC_ITEM_NF_VEIC_PA",
       {{"retorno", "0"}},
       "EXECUTE SP_512_EXC_ITEM_NF_VEIC_PA 11, 7",
       [](RoutineCall& c, Variant&) {
         return mNFPA::mExclui_Item_NF_Veic_PA(c.ctx, Variant(11), c.msg);
       },
       vehicleRemove,
       vehicleRemove,
       vehicleRemove,
       vRemove + " State = 0 ) : SQL = ",
       vRemove + "Fim de Arquivo) : SQL = ",
       vRemove + " Retorno <> 10 ) : SQL = "},
  };
}

TEST(ItemWiring, CommandOptionSetAndNewId) {
  for (const WriterCase& w : writers()) {
    SCOPED_TRACE(w.name);
    Database db;
    auto answer = db.answerDistinct(w.procedure, w.columns);
    RoutineCall call(db);
    Variant id("anterior");
    ASSERT_TRUE(w.call(call, id)) << toText(call.msg);
    EXPECT_EQ(db.openings(), std::vector<Opening>{writing(w.command)});
    if (w.columns.size() > 1)
      EXPECT_EQ(id, valueOf(answer, "item_nota_fiscal_id"));
    else
      EXPECT_EQ(id, Variant("anterior"));
  }
}

TEST(ItemWiring, InsertWithoutANewIdLeavesTheRowAlone) {
  for (const char* newId : {"0", "NULL"}) {
    Database db;
    db.answerDistinct("SP_512_INC_ITEM_NF_PA1", {{"retorno", "0"}, {"item_nota_fiscal_id", newId}});
    RoutineCall call(db);
    Variant id("");
    EXPECT_TRUE(mNFPA::mInclui_Item_NF_PA(call.ctx, Variant(1), Variant("x"), Variant(2),
                                          Variant("u"), Variant(3), id, call.msg));
    EXPECT_EQ(id, Variant(""));
  }
}

TEST(ItemWiring, LoggedFailuresForUsersSevenAndOne) {
  const std::string closed = testing::kClosedBody;
  const std::string noRow = "SELECT 0 AS retorno WHERE 1 = 0;";
  const std::string refused =
      "SELECT 10 AS retorno, 'Recusado.' AS Msg_Ret, 5 AS item_nota_fiscal_id;";
  for (const WriterCase& w : writers()) {
    const struct {
      const char* check;
      const std::string& body;
      const std::string& text;
      const std::string& label;
    } failures[] = {{"state", closed, w.failureText, w.stateLabel},
                    {"end of data", noRow, w.endOfDataText, w.endOfDataLabel},
                    {"status", refused, w.statusText, w.statusLabel}};
    for (const auto& f : failures) {
      for (int user : {7, 1}) {
        SCOPED_TRACE(std::string(w.name) + ", " + f.check + ", user " + std::to_string(user));
        Database db;
        db.replaceBody(w.procedure, f.body);
        db.clearTrace();
        RoutineCall call(db, Variant(user));
        Variant id("anterior");
        EXPECT_FALSE(w.call(call, id));
        EXPECT_EQ(id, Variant("anterior"));
        std::string command = w.command;
        command.replace(command.rfind(", 7"), 3, ", " + std::to_string(user));
        const std::string detail = f.label + command;
        EXPECT_EQ(call.msg, Variant(user == 1 ? f.text + detail : f.text));
        auto rows = db.logRows().rows;
        ASSERT_EQ(rows.size(), 1u);
        const std::string logged = Database::loggedText(rows[0]);
        EXPECT_EQ(logged, gFiltra_Caracteres(Variant(f.text + detail)));
      }
    }
  }
}

TEST(PartyWiring, RegistrationFailures) {
  const std::string text =
      "Problema na inclusão dos dados do Embarcador/Destinatario. Contacte o Administrador do "
      "Sistema.";
  const std::string label = " - k512NFPA.mInclui_Pessoa_Endereco_Pessoa -(";
  const std::string command =
      "EXECUTE SP_512_INC_PESSOA_END_PESSOA_NF_PA 'N', 'PJ', '1', 'I', 'E', 2, 1";
  struct Case {
    const char* name;
    std::string body;
    std::string shown;  // to user 1
    bool logged;
  } cases[] = {
      {"closed", testing::kClosedBody, text + label + " State = 0 ) : SQL = " + command, true},
      {"no row", "SELECT 0 AS retorno WHERE 1 = 0;",
       text + label + "Fim de Arquivo ) SQL = " + command, true},
      {"refused", "SELECT 3 AS retorno, 'Pessoa já cadastrada.' AS msg_ret;",
       "Pessoa já cadastrada.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    db.replaceBody("SP_512_INC_PESSOA_END_PESSOA_NF_PA", c.body);
    RoutineCall call(db, Variant(1));
    Variant ie("I"), name("N"), type("PJ"), cpf("1"), address("E"), municipality(2);
    Variant personId("p"), addressId("a"), ieOut("i");
    EXPECT_FALSE(mNFPA::mInclui_Pessoa_Endereco_Pessoa(call.ctx,
                                                       {ie, name, type, cpf, address, municipality},
                                                       personId, addressId, ieOut, call.msg));
    EXPECT_EQ(call.msg, Variant(c.shown));
    EXPECT_EQ(db.logRows().rows.size(), c.logged ? 1u : 0u);
    EXPECT_EQ(personId, Variant("p"));
  }
}

}  // namespace
}  // namespace nfpa
