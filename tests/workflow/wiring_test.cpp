// Wiring and failure forms of the registration's wrappers: distinct arguments and answer
// values, the exact command and option set, every column in its own out-value, the rules for
// the ids they answer, and each failure with its text and label for users 7 and 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "db/literals.h"
#include "support/case_names.h"
#include "support/fixture.h"
#include "workflow/links.h"
#include "workflow/recipient_invoices.h"
#include "workflow/request.h"

namespace nfpa {
namespace {

using test::Database;
using test::reading;
using test::RoutineCall;
using test::valueOf;
using test::writing;

// ---- The checks: reading, status above 0 answers the procedure's message ----------------------

struct CheckCase {
  // Stored procedure whose body each test replaces to script the answer the wrapper reads.
  const char* name;
  const char* procedure;
  // Exact text the wrapper must open, spacing included; the distinct arguments 11 to 15 show where
  // each one lands.
  std::string command;
  std::function<bool(RoutineCall&)> call;
};

// The booking and container check sends its third argument first (13, 11, 12, 14), so the command
// pins the wrapper's order rather than the call's.
std::vector<CheckCase> checkCases() {
  return {
      {"DuplicateRequest", "SP_512_DUP_SOLICIT8", "EXEC SP_512_DUP_SOLICIT8 11,'T12','T13',14, 15 ",
       [](RoutineCall& c) {
         return mNFPA::mConsiste_Dupl_Solicit(c.ctx, Variant(11), Variant("T12"), Variant("T13"),
                                              Variant(14), Variant(15), c.msg);
       }},
      {"BookingAndContainer", "SP_512_CONSIST_BOOK_CNTR_PA",
       "EXECUTE SP_512_CONSIST_BOOK_CNTR_PA 13, 11, 12, 14 ",
       [](RoutineCall& c) {
         return mNFPA::mConsiste_Booking_Container(c.ctx, Variant(11), Variant(12), Variant(13),
                                                   Variant(14), c.msg);
       }},
      {"Ports", "SP_512_CON_PORTOS_FRAC_PA", "EXEC SP_512_CON_PORTOS_FRAC_PA   11,12",
       [](RoutineCall& c) {
         Variant origin("antes"), destination("antes");
         mNFPA::SchedulingPorts ports{.origin = origin, .destination = destination};
         return mNFPA::mConsulta_Portos_Fracionada(c.ctx, Variant(11), Variant(12), ports, c.msg);
       }},
  };
}

// One scripted procedure answer and what the wrapper should make of it.
struct Answer {
  const char* name;
  std::string body;
  bool accepted;
  const char* message;  // null: the message stays as it was
};

// A status of 0, below 0 or no row at all accepts without touching the message; a status above 0
// refuses with Msg_Ret, or an empty text when Msg_Ret is NULL.
std::vector<Answer> answers() {
  // The ports' columns are read on success only.
  const std::string ports = ", NULL AS porto_origem_id, NULL AS PORTO_DESTINO_ID";
  return {
      {"NoRow", "SELECT 0 AS retorno, 'x' AS Msg_Ret" + ports + " WHERE 1 = 0;", true, nullptr},
      {"Zero", "SELECT 0 AS retorno, 'x' AS Msg_Ret" + ports + ";", true, nullptr},
      {"Negative", "SELECT -1 AS retorno, 'x' AS Msg_Ret" + ports + ";", true, nullptr},
      {"Refused", "SELECT 1 AS retorno, 'Container em outra solicitação.' AS Msg_Ret;", false,
       "Container em outra solicitação."},
      {"RefusedWithoutMessage", "SELECT 1 AS retorno, NULL AS Msg_Ret;", false, ""},
  };
}

struct CheckAnswer {
  CheckCase check;
  Answer answer;
};

// Every check paired with every answer, giving 3 × 5 = 15 cases.
std::vector<CheckAnswer> checkAnswers() {
  std::vector<CheckAnswer> out;
  for (const CheckCase& c : checkCases())
    for (const Answer& a : answers()) out.push_back({c, a});
  return out;
}

class CommandsAndAnswers : public testing::TestWithParam<CheckAnswer> {};

// The message is preset to "anterior" so the accepting answers can be seen to leave it alone;
// every case opens exactly one reading command and writes no log row, refused or not.
TEST_P(CommandsAndAnswers, CommandAndMessage) {
  const CheckCase& c = GetParam().check;
  const Answer& a = GetParam().answer;
  Database db;
  db.replaceBody(c.procedure, a.body);
  // Clears whatever the body replacement traced, so openings holds only the wrapper's own command.
  db.clearTrace();
  RoutineCall call(db);
  call.msg = Variant("anterior");
  EXPECT_EQ(c.call(call), a.accepted);
  EXPECT_EQ(db.openings(), std::vector<Opening>{reading(c.command)});
  EXPECT_EQ(call.msg, Variant(a.message ? a.message : "anterior"));
  EXPECT_TRUE(db.logRows().rows.empty());
}

INSTANTIATE_TEST_SUITE_P(RequestChecks, CommandsAndAnswers, testing::ValuesIn(checkAnswers()),
                         test::namedBy([](const CheckAnswer& p) {
                           return std::string(p.check.name) + " " + p.answer.name;
                         }));

using CheckUser = test::ForUser<CheckCase>;

// An error is the routine's trap, whose detail ends with the command.
class TheTrapEndsWithTheCommand : public testing::TestWithParam<CheckUser> {};

// All three checks share one failure text; the detail shown to user 1 ends with the exact command,
// other users see the bare text, and one log row is written either way.
TEST_P(TheTrapEndsWithTheCommand, MessageAndLog) {
  const std::string failure =
      "Problema na Consulta da Associação Container/Nf. Contacte o Administrador do Sistema.";
  const CheckCase& c = GetParam().row;
  const int user = GetParam().user;
  Database db;
  // The absolute value of the smallest signed 64-bit integer does not fit in 64 bits, so running
  // this body fails.
  db.replaceBody(c.procedure, "SELECT abs(-9223372036854775807 - 1) AS retorno;");
  RoutineCall call(db, Variant(user));
  EXPECT_FALSE(c.call(call));
  const std::string msg = toText(call.msg);
  if (user == 1) {
    EXPECT_TRUE(msg.starts_with(failure + " - k512NFPA.")) << msg;
    EXPECT_TRUE(msg.ends_with(c.command)) << msg;
  } else {
    EXPECT_EQ(msg, failure);
  }
  EXPECT_EQ(db.logRows().rows.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(RequestChecks, TheTrapEndsWithTheCommand,
                         testing::ValuesIn(test::forEachUser(checkCases())),
                         test::namedBy([](const CheckUser& p) {
                           return std::string(p.row.name) + " user " + std::to_string(p.user);
                         }));

TEST(RequestWiring, PortsLandInTheirOwnOutValues) {
  Database db;
  // Only retorno is fixed; the port columns are left for answerDistinct to fill, so a swap of
  // origin and destination would fail the two checks below.
  auto answer = db.answerDistinct("SP_512_CON_PORTOS_FRAC_PA",
                                  {{"retorno", "0"}, {"porto_origem_id"}, {"PORTO_DESTINO_ID"}});
  RoutineCall call(db);
  Variant origin, destination;
  mNFPA::SchedulingPorts ports{.origin = origin, .destination = destination};
  ASSERT_TRUE(
      mNFPA::mConsulta_Portos_Fracionada(call.ctx, Variant(11), Variant(12), ports, call.msg));
  EXPECT_EQ(origin, valueOf(answer, "porto_origem_id"));
  EXPECT_EQ(destination, valueOf(answer, "PORTO_DESTINO_ID"));
}

// ---- The writing wrappers ----------------------------------------------------------------------

// Distinct arguments that every writer case below shares.
struct Arguments {
  // Each argument has its own value, so a misplaced one shows in the command; t19 and t20 carry
  // inner, leading and trailing blanks for the state registration test.
  Variant n11{11}, n12{12}, n13{13}, n14{14}, n15{15}, n16{16}, n17{17}, n18{18}, n21{21}, n22{22},
      n23{23}, n31{31};
  Variant t12{"T12"}, t14{"T14"}, t15{"T15"}, t16{"T16"}, t17{"T17"}, t18{"T18"}, t19{"T 19"},
      t20{" T20 "}, t21{"T21"};
  // Written with a decimal comma; the expected commands show these as 14.5, 18.25, 19.75, 20.5 and
  // 16.5.
  Variant weight{"14,5"}, insured{"18,25"}, goods{"19,75"}, volume{"20,5"}, tare{"16,5"};
  mNFPA::RecipientDocument document() const {
    return {.recipientAddressId = n11,
            .shipperAddressId = n12,
            .bookingId = n13,
            .redispatchFlag = t14,
            .consigneeId = n15,
            .consigneeAddressId = n16,
            .originPort = n17,
            .destinationPort = n18};
  }
  mNFPA::InvoiceFields invoice() const {
    return {.number = t12,
            .packages = n13,
            .weight = weight,
            .series = t15,
            .extraText = t16,
            .extraNumber = n17,
            .insuredValue = insured,
            .goodsValue = goods,
            .volume = volume,
            .kindOfGoods = t21,
            .proposalType = n22,
            .bookingId = n23};
  }
  mNFPA::RequestContainer container() const {
    return {.containerId = n14, .tare = tare, .seal1 = t16, .seal2 = t17, .seal3 = t18};
  }
};

// What a writer gives back: an id, or the two whole numbers of the invoice alteration.
struct Outs {
  // The id is preset so a test can tell an id the wrapper wrote from one it left alone; parent and
  // child start at -1 so an answered 0 is visible.
  Variant id{"anterior"};
  std::int32_t parent = -1, child = -1;
};

struct WriterCase {
  const char* name;
  const char* procedure;
  std::vector<Database::Column> columns;  // besides retorno and Msg_Ret
  // The expected command holds 7 where the wrapper sends the user, which is what a RoutineCall
  // built without a user produces; the failure test swaps it for the user under test.
  std::string command;                    // for user 7
  std::function<bool(RoutineCall&, Arguments&, Outs&)> call;
  std::string failureText;
  // Detail text placed between the failure text and the command, for a state error, a missing row
  // and a refusing status respectively.
  std::string stateLabel = {}, endOfDataLabel = {}, statusLabel = {};
  // Only the Container case sets this, so only its refusal with a message shows "Recusado."
  // instead of the failure text.
  bool procedureMessage = false;  // a refusal shows the procedure's message (and is logged)
};

// For example, colon("mGrava_Container", " State = 0 ") gives " - k512NFPA.mGrava_Container -(
// State = 0  :  No Nº 0)".
std::string colon(const std::string& routine, const std::string& check) {
  return " - k512NFPA." + routine + " -(" + check + " :  No Nº 0)";
}

std::vector<WriterCase> writers() {
  using namespace mNFPA;
  // Fills all three labels in the shared form; InsertRequest and AlterRequest spell theirs out
  // because their spacing and their use of ":" and "SQL = " differ.
  const auto colonLabels = [](WriterCase w, const std::string& routine) {
    w.stateLabel = colon(routine, " State = 0 ");
    w.endOfDataLabel = colon(routine, "Fim de Arquivo");
    w.statusLabel = colon(routine, " Retorno <> 10");
    return w;
  };
  std::vector<WriterCase> cases = {
      colonLabels({"Container",
                   "SP_512_GRA_CONTAINER4",
                   {{"CONTAINER_ID"}},
                   "EXEC SP_512_GRA_CONTAINER4 11, 'T12', 16.5, 7",
                   [](RoutineCall& c, Arguments& a, Outs& o) {
                     // The tare goes after the text argument and before the user: 11, 'T12', 16.5,
                     // 7.
                     return mGrava_Container(c.ctx, a.n11, a.t12, a.tare, o.id, c.msg);
                   },
                   "Problema na Gravação do Container. Contacte o Administrador do Sistema.",
                   {},
                   {},
                   {},
                   true},
                  "mGrava_Container"),
      {"InsertRequest",
       "SP_512_INC_SEC_NF_PA",
       {{"SOLICIT_EMBARQUE_CONTAINER_ID"}},
       "EXECUTE SP_512_INC_SEC_NF_PA 11, 12, 13, 14, 16.5, 'T16', 'T17', 'T18', 7",
       [](RoutineCall& c, Arguments& a, Outs& o) {
         // The container's id, tare and three seals follow booking, service order and voyage in
         // the command, with the user last.
         return mInclui_SEC_NF_PA(c.ctx,
                                  {.bookingId = a.n11,
                                   .serviceOrderId = a.n12,
                                   .voyageId = a.n13,
                                   .container = a.container()},
                                  o.id, c.msg);
       },
       "Problema na Inclusão da Associação de Container/Nf. Contacte o Administrador do Sistema.",
       " - k512NFPA.mInclui_SEC_NF_PA -( State = 0 ) : SQL = ",
       " - k512NFPA.mInclui_SEC_NF_PA -(Fim de Arquivo ) SQL = ",
       colon("mInclui_SEC_NF_PA", " Retorno <> 10")},
      {"AlterRequest",
       "SP_512_ALT_SEC_NF_PA",
       {},
       "EXECUTE SP_512_ALT_SEC_NF_PA 11, 12, 16.5, 'T16', 'T17', 'T18', 7",
       [](RoutineCall& c, Arguments& a, Outs&) {
         return mAltera_SEC_NF_PA(
             c.ctx, a.n11,
             {.containerId = a.n12, .tare = a.tare, .seal1 = a.t16, .seal2 = a.t17, .seal3 = a.t18},
             c.msg);
       },
       "Problema na Alteração da Solicitação Container PA. Contacte o Administrador do Sistema.",
       " - k512NFPA.mAltera_SEC_NF_PA -( State = 0 ) : SQL = ",
       " - k512NFPA.mAltera_SEC_NF_PA -(Fim de Arquivo ) : SQL = ",
       " - k512NFPA.mAltera_SEC_NF_PA -( Retorno <> 10 ) : SQL = "},
      colonLabels(
          {"InsertDocument",
           "SP_512_INC_NF_DEST_PA",
           {{"Docto_Transporte_ID"}},
           "EXEC SP_512_INC_NF_DEST_PA 11, 12, 13, 'T14', 15, 16, 'T 19', ' T20 ', 7, 17, 18 ",
           [](RoutineCall& c, Arguments& a, Outs& o) {
             // The insertion sends 'T 19' and ' T20 ' unchanged, and the ports go after the user.
             return mInclui_NF_Dest_PA(c.ctx, a.document(), a.t19, a.t20, o.id, c.msg);
           },
           "Problema na Inclusão da Nf de Destinatário. Contacte o Administrador do Sistema."},
          "mInclui_NF_Dest_PA"),
      colonLabels(
          {"AlterDocument",
           "SP_512_ALT_NF_DEST_PA",
           {},
           "EXEC SP_512_ALT_NF_DEST_PA 21, 11, 12, 13, 'T14', 15, 16, 'T19', 'T20', 7, 17, 18 ",
           [](RoutineCall& c, Arguments& a, Outs&) {
             // Unlike the insertion, the alteration's command carries 'T19' and 'T20' with their
             // blanks removed.
             return mAltera_NF_Dest_PA(c.ctx, a.n21, a.document(), a.t19, a.t20, c.msg);
           },
           "Problema na Alteração da Nf de Destinatário. Contacte o Administrador do Sistema."},
          "mAltera_NF_Dest_PA"),
      colonLabels(
          {"InsertInvoice",
           "SP_512_INC_NOTA_FISCAL_PA",
           {{"nota_fiscal_id"}},
           "EXEC SP_512_INC_NOTA_FISCAL_PA 11, 'T12', 13, 14.5, 'T15', 'T16', 17, 18.25, 19.75, "
           "20.5, 'T21', 7, 22, 23 ",
           [](RoutineCall& c, Arguments& a, Outs& o) {
             return mInclui_Nota_Fiscal_PA(c.ctx, a.n11, a.invoice(), o.id, c.msg);
           },
           "Problema na Inclusão da Nota Fiscal. Contacte o Administrador do Sistema."},
          "mInclui_Nota_Fiscal_PA"),
      colonLabels(
          {"AlterInvoice",
           "SP_512_ALT_NOTA_FISCAL_PA",
           {{"docto_transp_pai_id"}, {"nota_fiscal_filha_id"}},
           "EXEC SP_512_ALT_NOTA_FISCAL_PA 31, 11, 'T12', 13, 14.5, 'T15', 'T16', 17, 18.25, "
           "19.75, 20.5, 'T21', 7,  22, 23 ",
           [](RoutineCall& c, Arguments& a, Outs& o) {
             // The split receives the two answered ids as whole numbers; note the two spaces after
             // the user in this command.
             mNFPA::InvoiceSplit split{.parentDocumentId = o.parent, .childInvoiceId = o.child};
             return mAltera_Nota_Fiscal_PA(c.ctx, a.n31, a.n11, a.invoice(), split, c.msg);
           },
           "Problema na Alteração da Nota Fiscal. Contacte o Administrador do Sistema."},
          "mAltera_Nota_Fiscal_PA"),
      colonLabels({"DeleteInvoice",
                   "SP_512_EXC_NF_PA",
                   {},
                   "EXEC SP_512_EXC_NF_PA 11, 7",
                   [](RoutineCall& c, Arguments& a, Outs&) {
                     return mExclui_Nota_Fiscal_PA(c.ctx, a.n11, c.msg);
                   },
                   "Problema na Exclusão da Nota Fiscal. Contacte o Administrador do Sistema."},
                  "mExclui_Nota_Fiscal_PA"),
      colonLabels({"DocumentValues",
                   "SP_512_ALT_VAL_NF_DEST_PA",
                   {},
                   "EXEC SP_512_ALT_VAL_NF_DEST_PA 11, 7",
                   [](RoutineCall& c, Arguments& a, Outs&) {
                     return mAltera_Valores_NF_Dest_PA(c.ctx, a.n11, c.msg);
                   },
                   "Problema na Atualização dos Valores da Nf de Destinatário. Contacte o "
                   "Administrador do Sistema."},
                  "mAltera_Valores_NF_Dest_PA"),
      colonLabels({"Consignee",
                   "SP_512_ATU_CONSIG_NF_PA",
                   {},
                   "EXEC SP_512_ATU_CONSIG_NF_PA 11, 12, 13, 'T14', 15 ",
                   [](RoutineCall& c, Arguments& a, Outs&) {
                     // Neither this command nor the status one carries a user, so the failure test
                     // leaves them as written.
                     return mAtualiza_Consignatario_PA(c.ctx, a.n11, a.n12, a.n13, a.t14, a.n15,
                                                       c.msg);
                   },
                   "Problema na Atualização do Consignatário das Notas Fiscais dos "
                   "destinatários. Contacte o Administrador do Sistema."},
                  "mAtualiza_Consignatario_PA"),
      colonLabels({"Status",
                   "SP_512_ATU_STATUS_NF_PA",
                   {},
                   "EXEC SP_512_ATU_STATUS_NF_PA 11, 12 ",
                   [](RoutineCall& c, Arguments& a, Outs&) {
                     return mAtualiza_Status_NF_PA(c.ctx, a.n11, a.n12, c.msg);
                   },
                   "Problema na Atualização do status das Notas Fiscais dos destinatários. "
                   "Contacte o Administrador do Sistema."},
                  "mAtualiza_Status_NF_PA"),
      colonLabels({"RequestLink",
                   "SP_512_INC_DOCTO_SOL_CONT_PA",
                   {{"DOCTO_TRANSP_SOLICIT_CONTAINER_ID"}},
                   "EXEC SP_512_INC_DOCTO_SOL_CONT_PA   11, 12, 7",
                   [](RoutineCall& c, Arguments& a, Outs& o) {
                     // Both link commands keep three spaces after the procedure name.
                     return mInclui_Solicit_Docto_Transp_PA(c.ctx, a.n11, a.n12, o.id, c.msg);
                   },
                   "Problema na Inclusão do relacionamento Nf Destinatário / Solicitação. "
                   "Contacte o Administrador do Sistema."},
                  "mInclui_Solicit_Docto_Transp_PA"),
      colonLabels({"SchedulingLink",
                   "SP_512_INC_AGEND_FRAC_DOCTO_PA",
                   {{"AGEND_FRAC_DOCTO_TRANSP_ID"}},
                   "EXEC SP_512_INC_AGEND_FRAC_DOCTO_PA   11, 12, 7 ",
                   [](RoutineCall& c, Arguments& a, Outs& o) {
                     return mInclui_Agend_Docto_Transp(c.ctx, a.n11, a.n12, o.id, c.msg);
                   },
                   "Problema na Inclusão do Relacionamento Nf Destinatário/ Agendamento. "
                   "Contacte o Administrador do Sistema."},
                  "mInclui_Agend_Docto_Transp"),
  };
  return cases;
}

class CommandOptionSetAndAnswer : public testing::TestWithParam<WriterCase> {};

// Answers retorno 0, a NULL Msg_Ret and a distinct value for each id column; a success must open
// exactly one writing command, leave the message empty and put each id in its own out-value.
TEST_P(CommandOptionSetAndAnswer, CommandAndOutValues) {
  const WriterCase& w = GetParam();
  Database db;
  std::vector<Database::Column> columns{{"retorno", "0"}, {"Msg_Ret", "NULL"}};
  columns.insert(columns.end(), w.columns.begin(), w.columns.end());
  auto answer = db.answerDistinct(w.procedure, columns);
  // Drops what the answer setup traced, so only the wrapper's command is compared.
  db.clearTrace();
  RoutineCall call(db);
  Arguments args;
  Outs outs;
  ASSERT_TRUE(w.call(call, args, outs)) << toText(call.msg);
  EXPECT_EQ(db.openings(), std::vector<Opening>{writing(w.command)});
  EXPECT_TRUE(call.msg.isEmpty());
  // Only AlterInvoice answers two columns, read back as whole numbers; writers without an id
  // column must leave id at "anterior".
  if (w.columns.size() == 2) {
    EXPECT_EQ(outs.parent, toInt32(valueOf(answer, "docto_transp_pai_id")));
    EXPECT_EQ(outs.child, toInt32(valueOf(answer, "nota_fiscal_filha_id")));
  } else if (w.columns.size() == 1) {
    EXPECT_EQ(outs.id, valueOf(answer, w.columns[0].name));
  } else {
    EXPECT_EQ(outs.id, Variant("anterior"));
  }
}

INSTANTIATE_TEST_SUITE_P(WriterWiring, CommandOptionSetAndAnswer, testing::ValuesIn(writers()),
                         test::namedBy([](const WriterCase& w) { return w.name; }));

// The state registrations go without blanks into the command and back to the caller, in the
// alteration of a document only.
TEST(WriterWiring, DocumentAlterationTakesTheBlanksOutOfTheStateRegistrations) {
  Database db;
  db.answerDistinct("SP_512_ALT_NF_DEST_PA", {{"retorno", "0"}});
  RoutineCall call(db);
  Arguments args;
  ASSERT_TRUE(
      mNFPA::mAltera_NF_Dest_PA(call.ctx, args.n21, args.document(), args.t19, args.t20, call.msg));
  // The alteration writes the stripped registrations back into the caller's values.
  EXPECT_EQ(args.t19, Variant("T19"));
  EXPECT_EQ(args.t20, Variant("T20"));
  Variant id;
  Variant recipientIe(" 1 2 "), shipperIe("3 4");
  db.answerDistinct("SP_512_INC_NF_DEST_PA", {{"retorno", "0"}, {"Docto_Transporte_ID"}});
  ASSERT_TRUE(
      mNFPA::mInclui_NF_Dest_PA(call.ctx, args.document(), recipientIe, shipperIe, id, call.msg));
  // The insertion neither strips nor writes back: the caller keeps ' 1 2 ' and the last traced
  // command carries both values as given.
  EXPECT_EQ(recipientIe, Variant(" 1 2 "));
  EXPECT_TRUE(db.trace().back().find("' 1 2 ', '3 4'") != std::string::npos) << db.trace().back();
}

// Which answered ids a writer keeps: the rules differ from wrapper to wrapper.
struct KeptCase {
  const char* writer;
  const char* column;
  const char* value;
  bool kept;
};

// Zero and NULL are never kept; negative ids are kept by Container and SchedulingLink but dropped
// by RequestLink.
const KeptCase kKeptCases[] = {
    {"Container", "CONTAINER_ID", "0", false},
    {"Container", "CONTAINER_ID", "NULL", false},
    {"Container", "CONTAINER_ID", "-3", true},
    {"InsertRequest", "SOLICIT_EMBARQUE_CONTAINER_ID", "0", false},
    {"InsertRequest", "SOLICIT_EMBARQUE_CONTAINER_ID", "NULL", false},
    {"InsertDocument", "Docto_Transporte_ID", "0", false},
    {"InsertDocument", "Docto_Transporte_ID", "NULL", false},
    {"InsertInvoice", "nota_fiscal_id", "0", false},
    {"InsertInvoice", "nota_fiscal_id", "NULL", false},
    {"RequestLink", "DOCTO_TRANSP_SOLICIT_CONTAINER_ID", "0", false},
    {"RequestLink", "DOCTO_TRANSP_SOLICIT_CONTAINER_ID", "-5", false},
    {"RequestLink", "DOCTO_TRANSP_SOLICIT_CONTAINER_ID", "NULL", false},
    {"SchedulingLink", "AGEND_FRAC_DOCTO_TRANSP_ID", "0", false},
    {"SchedulingLink", "AGEND_FRAC_DOCTO_TRANSP_ID", "NULL", false},
    {"SchedulingLink", "AGEND_FRAC_DOCTO_TRANSP_ID", "-5", true},
};

class AnsweredIdsKeptOrNot : public testing::TestWithParam<KeptCase> {};

// Looks the writer up by name, answers retorno 0 with one id value, and expects either that value
// as a number or the preset "anterior".
TEST_P(AnsweredIdsKeptOrNot, OutValue) {
  const KeptCase& c = GetParam();
  const std::vector<WriterCase> all = writers();
  const auto w = std::find_if(all.begin(), all.end(),
                              [&](const WriterCase& x) { return x.name == std::string(c.writer); });
  ASSERT_NE(w, all.end()) << c.writer;
  Database db;
  db.answerDistinct(w->procedure, {{"retorno", "0"}, {c.column, c.value}});
  RoutineCall call(db);
  Arguments args;
  Outs outs;
  ASSERT_TRUE(w->call(call, args, outs));
  // std::atoi reads "-3" as -3; "NULL" would read as 0, but every NULL case expects the id left
  // alone.
  EXPECT_EQ(outs.id, c.kept ? Variant(std::atoi(c.value)) : Variant("anterior"));
}

// Named by the writer and the id answered, "minus" for its sign.
INSTANTIATE_TEST_SUITE_P(WriterWiring, AnsweredIdsKeptOrNot, testing::ValuesIn(kKeptCases),
                         test::namedBy([](const KeptCase& c) {
                           const std::string value = c.value;
                           return std::string(c.writer) + " " +
                                  (value.starts_with('-') ? "minus " + value.substr(1) : value);
                         }));

// NULL parent and child ids come back as 0, overwriting the -1 the caller started with.
TEST(WriterWiring, TheInvoiceAlterationAnswersNoneAsZero) {
  Database db;
  db.answerDistinct(
      "SP_512_ALT_NOTA_FISCAL_PA",
      {{"retorno", "0"}, {"docto_transp_pai_id", "NULL"}, {"nota_fiscal_filha_id", "NULL"}});
  RoutineCall call(db);
  Arguments args;
  std::int32_t parent = -1, child = -1;
  mNFPA::InvoiceSplit split{.parentDocumentId = parent, .childInvoiceId = child};
  ASSERT_TRUE(
      mNFPA::mAltera_Nota_Fiscal_PA(call.ctx, args.n31, args.n11, args.invoice(), split, call.msg));
  EXPECT_EQ(parent, 0);
  EXPECT_EQ(child, 0);
}

// State, end of data and status, each logged with its label and the command; user 1 also sees
// the detail.
struct Failure {
  const char* check;
  std::string body;
  std::string text;
  std::string label;
};

// The closed body raises the state failure and the row-less select the end-of-data one; both
// refusing bodies use the status label, and only a writer with procedureMessage shows "Recusado."
// in place of its failure text.
std::vector<Failure> failuresOf(const WriterCase& w) {
  const std::string closed = test::kClosedBody;
  const std::string noRow = "SELECT 0 AS retorno WHERE 1 = 0;";
  const std::string refused = "SELECT 10 AS retorno, 'Recusado.' AS Msg_Ret;";
  const std::string refusedSilently = "SELECT 1 AS retorno, NULL AS Msg_Ret;";
  return {
      {"state", closed, w.failureText, w.stateLabel},
      {"end of data", noRow, w.failureText, w.endOfDataLabel},
      {"status", refused, w.procedureMessage ? "Recusado." : w.failureText, w.statusLabel},
      {"status without message", refusedSilently, w.failureText, w.statusLabel},
  };
}

struct WriterFailure {
  WriterCase writer;
  Failure failure;
};

// 13 writers times 4 failures gives 52 pairs, which forEachUser then spreads over the users.
std::vector<test::ForUser<WriterFailure>> writerFailures() {
  std::vector<WriterFailure> out;
  for (const WriterCase& w : writers())
    for (const Failure& f : failuresOf(w)) out.push_back({w, f});
  return test::forEachUser(out);
}

class WriterFailuresForUsersSevenAndOne
    : public testing::TestWithParam<test::ForUser<WriterFailure>> {};

// A failure leaves the id at "anterior"; user 1 sees text, label and command, other users only the
// text, while the single log row always holds the full detail passed through gFiltra_Caracteres.
TEST_P(WriterFailuresForUsersSevenAndOne, MessageAndLog) {
  const WriterCase& w = GetParam().row.writer;
  const Failure& f = GetParam().row.failure;
  const int user = GetParam().user;
  Database db;
  db.replaceBody(w.procedure, f.body);
  db.clearTrace();
  RoutineCall call(db, Variant(user));
  Arguments args;
  Outs outs;
  EXPECT_FALSE(w.call(call, args, outs));
  EXPECT_EQ(outs.id, Variant("anterior"));
  std::string command = w.command;  // the user, where the command sends it
  // Every argument is 11 or more, so the first ", 7" is the user; the commands without a user stay
  // as written.
  if (const auto at = command.find(", 7"); at != std::string::npos)
    command.replace(at, 3, ", " + std::to_string(user));
  const std::string detail = f.label + command;
  // The detail shown to user 1 carries that user's own number in the command.
  EXPECT_EQ(call.msg, Variant(user == 1 ? f.text + detail : f.text));
  auto rows = db.logRows().rows;
  ASSERT_EQ(rows.size(), 1u);
  // The log keeps the full detail whatever the user, so user 7's row holds more than user 7 is
  // shown.
  const std::string logged = Database::loggedText(rows[0]);
  EXPECT_EQ(logged, gFiltra_Caracteres(Variant(f.text + detail)));
}

INSTANTIATE_TEST_SUITE_P(WriterWiring, WriterFailuresForUsersSevenAndOne,
                         testing::ValuesIn(writerFailures()),
                         test::namedBy([](const test::ForUser<WriterFailure>& p) {
                           return std::string(p.row.writer.name) + " " + p.row.failure.check +
                                  " user " + std::to_string(p.user);
                         }));

}  // namespace
}  // namespace nfpa
