// Deleting listed invoices and all invoices of a registration: the commands, the failure forms
// for users 7 and 1, and the two methods' rules.
#include <gtest/gtest.h>

#include <algorithm>

#include "db/literals.h"
#include "deletion/deletion.h"
#include "platform/errors.h"
#include "support/case_names.h"
#include "support/fixture.h"
#include "support/method_call.h"

namespace nfpa {
namespace {

using test::Database;
using test::MethodCall;
using test::RoutineCall;
using test::writing;

// An invoice matrix whose column 10 holds these values, rows from `first`.
Variant documents(const std::vector<Variant>& column10, std::int32_t first = 0) {
  SafeArray m({{0, 14}, {first, first + static_cast<std::int32_t>(column10.size()) - 1}});
  for (std::size_t r = 0; r < column10.size(); ++r)
    m(10, first + static_cast<std::int32_t>(r)) = column10[r];
  return Variant(std::move(m));
}

TEST(DeletionList, StoredDocumentsTrimmedInRowOrder) {
  const Variant e;
  struct Case {
    const char* name;
    std::vector<Variant> column10;
    std::string list;
  } cases[] = {
      {"SkipsZeroAndBlank", {Variant(15), Variant(0), Variant(" 22 ")}, "15,22"},
      {"NothingStored", {e, Variant(0), Variant::null(), Variant("  ")}, ""},
      {"NegativeIsNotStored", {Variant(-3), Variant("8")}, "8"},
      // Whole numbers in any form are written as whole numbers: never "3,0", which the
      // database would read as the documents 3 and 0.
      {"WholeNumbersAsWholeNumbers",
       {Variant(3.0), Variant("007"), Variant("+4"), Variant(std::int16_t{5}), Variant("6e1")},
       "3,7,4,5,60"},
  };
  for (char separator : {',', '.'}) {
    test::DecimalSeparator guard(separator);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " with '" + separator + "'");
      EXPECT_EQ(mNFPA::storedDocumentList(documents(c.column10, 3).array()), c.list);
    }
    SCOPED_TRACE(std::string("'") + separator + "'");
    // A whole number written with the locale's separator or the other one.
    EXPECT_EQ(mNFPA::storedDocumentList(documents({Variant("3,0"), Variant("4.0")}).array()),
              "3,4");
  }
}

// A stored row whose id is not a whole number above 0 raises, whatever the rows around it:
// a text that is not a number is a type mismatch, a fraction (either separator, under either
// locale) an invalid argument. Below 0 or 0 the row is not stored and nothing is raised.
TEST(DeletionList, AnIdThatIsNotAWholeNumberRaises) {
  struct Case {
    Variant id;
    long comma, point;  // the error under each locale; 0: none
  } cases[] = {
      {Variant("abc"), errc::kTypeMismatch, errc::kTypeMismatch},
      {Variant("1.234,5"), errc::kTypeMismatch, errc::kTypeMismatch},
      {Variant("12abc"), errc::kTypeMismatch, errc::kTypeMismatch},
      {Variant("1.3"), errc::kInvalidProcedureCall, errc::kInvalidProcedureCall},
      {Variant("1,3"), errc::kInvalidProcedureCall, errc::kInvalidProcedureCall},
      {Variant(" 0,5 "), errc::kInvalidProcedureCall, errc::kInvalidProcedureCall},
      {Variant(1.3), errc::kInvalidProcedureCall, errc::kInvalidProcedureCall},
      {Variant("1e300"), errc::kInvalidProcedureCall, errc::kInvalidProcedureCall},
      {Variant("-2"), 0, 0},
      {Variant("-0,5"), 0, 0},
  };
  for (const Case& c : cases) {
    for (char separator : {',', '.'}) {
      SCOPED_TRACE(debugString(c.id) + " with '" + separator + "'");
      test::DecimalSeparator guard(separator);
      const SafeArray m = documents({Variant(2), c.id, Variant(3)}).array();
      EXPECT_EQ(test::errorOf([&] { mNFPA::storedDocumentList(m); }),
                separator == ',' ? c.comma : c.point);
    }
  }
}

TEST(DeletionWiring, Commands) {
  Database db;
  db.answerDistinct("SP_512_EXC_NF_DEST_PA", {{"retorno", "0"}});
  db.answerDistinct("SP_512_EXC_TODAS_NF_PA", {{"retorno", "0"}, {"Msg_Ret", "NULL"}});
  db.clearTrace();
  RoutineCall call(db);
  ASSERT_TRUE(
      mNFPA::mExclui_NF_DEST_PA(call.ctx, Variant("15,22"), Variant(11), Variant(12), call.msg));
  ASSERT_TRUE(mNFPA::mExclui_NF_Todas_PA(call.ctx, Variant(11), Variant(12), call.msg));
  EXPECT_EQ(db.openings(),
            (std::vector<Opening>{writing("EXEC SP_512_EXC_NF_DEST_PA 11, 12, '15,22', 7 "),
                                  writing("EXEC SP_512_EXC_TODAS_NF_PA '11', 7, 12 ")}));
  // The request as a quoted text in the second: 0 is the text 0, empty is null in both.
  db.clearTrace();
  ASSERT_TRUE(mNFPA::mExclui_NF_Todas_PA(call.ctx, Variant(0), Variant(""), call.msg));
  ASSERT_TRUE(mNFPA::mExclui_NF_DEST_PA(call.ctx, Variant("1"), Variant(""), Variant(0), call.msg));
  EXPECT_EQ(db.trace(),
            (std::vector<std::string>{"EXEC SP_512_EXC_TODAS_NF_PA '0', 7, null ",
                                      "EXEC SP_512_EXC_NF_DEST_PA null, null, '1', 7 "}));
}

// The logged failures: state, end of data and status for the listed deletion (whose status
// failure says "NF"), state and end of data for the deletion of all; user 1 sees the detail.
struct FailureCase {
  const char* name;
  const char* procedure;
  std::string body;
  std::string text;
  std::string label;
  bool listedDeletion;
};

std::vector<FailureCase> failureCases() {
  const std::string nf =
      "Problema na Exclusão da Nf de destinatário. Contacte o Administrador do Sistema.";
  const std::string NF =
      "Problema na Exclusão da NF de destinatário. Contacte o Administrador do Sistema.";
  const std::string all =
      "Problema na Exclusão de todas as Notas Fiscais dos destinatários. Contacte o "
      "Administrador do Sistema.";
  const std::string closed = test::kClosedBody;
  const std::string noRow = "SELECT 0 AS retorno, NULL AS Msg_Ret WHERE 1 = 0;";
  const std::string refused = "SELECT 10 AS retorno, 'x' AS Msg_Ret;";
  const std::string listed = " - k512NFPA.mExclui_NF_DEST_PA -(";
  const std::string everything = " - k512NFPA.mExclui_NF_Todas_PA -(";
  return {
      {"ListedState", "SP_512_EXC_NF_DEST_PA", closed, nf, listed + " State = 0  :  No Nº 0)",
       true},
      {"ListedNoRow", "SP_512_EXC_NF_DEST_PA", noRow, nf, listed + "Fim de Arquivo :  No Nº 0)",
       true},
      {"ListedStatus", "SP_512_EXC_NF_DEST_PA", refused, NF, listed + " Retorno <> 10 :  No Nº 0)",
       true},
      {"AllState", "SP_512_EXC_TODAS_NF_PA", closed, all,
       everything + " State = 0 ) : SQL = ", false},
      {"AllNoRow", "SP_512_EXC_TODAS_NF_PA", noRow, all,
       everything + "Fim de Arquivo) : SQL = ", false},
  };
}

using FailureUser = test::ForUser<FailureCase>;

class DeletionFailuresForUsersSevenAndOne : public testing::TestWithParam<FailureUser> {};

TEST_P(DeletionFailuresForUsersSevenAndOne, MessageAndLog) {
  const FailureCase& c = GetParam().row;
  const int user = GetParam().user;
  Database db;
  db.replaceBody(c.procedure, c.body);
  RoutineCall call(db, Variant(user));
  const bool ok =
      c.listedDeletion
          ? mNFPA::mExclui_NF_DEST_PA(call.ctx, Variant("4"), Variant(11), Variant(12), call.msg)
          : mNFPA::mExclui_NF_Todas_PA(call.ctx, Variant(11), Variant(12), call.msg);
  EXPECT_FALSE(ok);
  const std::string command =
      c.listedDeletion ? "EXEC SP_512_EXC_NF_DEST_PA 11, 12, '4', " + std::to_string(user) + " "
                       : "EXEC SP_512_EXC_TODAS_NF_PA '11', " + std::to_string(user) + ", 12 ";
  EXPECT_EQ(call.msg, Variant(user == 1 ? c.text + c.label + command : c.text));
  auto rows = db.logRows().rows;
  ASSERT_EQ(rows.size(), 1u);
  const std::string logged = test::Database::loggedText(rows[0]);
  EXPECT_EQ(logged, gFiltra_Caracteres(Variant(c.text + c.label + command)));
}

INSTANTIATE_TEST_SUITE_P(DeletionWiring, DeletionFailuresForUsersSevenAndOne,
                         testing::ValuesIn(test::forEachUser(failureCases())),
                         test::namedBy([](const FailureUser& p) {
                           return std::string(p.row.name) + " user " + std::to_string(p.user);
                         }));

// The deletion of all shows the procedure's own refusal, logs nothing, and takes a negative
// status as success.
struct RefusalCase {
  const char* name;
  const char* body;
  bool accepted;
  const char* message;
};

const RefusalCase kRefusalCases[] = {
    {"Refused", "SELECT 3 AS retorno, 'CTAC emitido.' AS Msg_Ret;", false, "CTAC emitido."},
    {"RefusedWithoutMessage", "SELECT 3 AS retorno, NULL AS Msg_Ret;", false, ""},
    {"Negative", "SELECT -1 AS retorno, 'x' AS Msg_Ret;", true, "anterior"},
};

class AllAnswersItsOwnRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(AllAnswersItsOwnRefusal, MessageNotLogged) {
  const RefusalCase& c = GetParam();
  Database db;
  db.replaceBody("SP_512_EXC_TODAS_NF_PA", c.body);
  RoutineCall call(db);
  call.msg = Variant("anterior");
  EXPECT_EQ(mNFPA::mExclui_NF_Todas_PA(call.ctx, Variant(1), Variant(), call.msg), c.accepted);
  EXPECT_EQ(call.msg, Variant(c.message));
  EXPECT_TRUE(db.logRows().rows.empty());
}

INSTANTIATE_TEST_SUITE_P(DeletionWiring, AllAnswersItsOwnRefusal, testing::ValuesIn(kRefusalCases),
                         test::namedBy([](const RefusalCase& c) { return c.name; }));

// The methods' own rules: the registration key, an empty list, the status update after a
// listed deletion, and what each call sends.
TEST(DeletionMethods, KeysListAndStatus) {
  struct Case {
    const char* name;
    const char* method;
    Variant request, scheduling, matrix;
    std::string message;  // empty: success
    std::vector<std::string> procedures;
  } cases[] = {
      {"NoKey",
       "gExclui_NF_PA",
       Variant(0),
       Variant(""),
       documents({Variant(1)}),
       "Código Solicitação ou do Agendamento Fracionado deverá estar preenchido.",
       {}},
      {"NoKeyAll",
       "gExclui_NF_Todas_PA",
       Variant(""),
       Variant::null(),
       Variant(),
       "Código da Solicitação ou do Agendamento Fracionado deverá estar preenchido.",
       {}},
      {"NothingStored",
       "gExclui_NF_PA",
       Variant(1),
       Variant(),
       documents({Variant(0), Variant()}),
       "Informe Notas Fiscais gravadas para efetuar a exclusão.",
       {}},
      {"RequestThenStatus",
       "gExclui_NF_PA",
       Variant(5),
       Variant(0),
       documents({Variant(15), Variant(" "), Variant(22)}),
       "",
       {"EXEC SP_512_EXC_NF_DEST_PA 5, null, '15,22', 7 ",
        "EXEC SP_512_ATU_STATUS_NF_PA 5, null "}},
      {"NegativeRequestNoStatus",
       "gExclui_NF_PA",
       Variant(-5),
       Variant(0),
       documents({Variant(15)}),
       "",
       {"EXEC SP_512_EXC_NF_DEST_PA -5, null, '15', 7 "}},
      {"SchedulingThenStatus",
       "gExclui_NF_PA",
       Variant(),
       Variant(2),
       documents({Variant(15)}),
       "",
       {"EXEC SP_512_EXC_NF_DEST_PA null, 2, '15', 7 ", "EXEC SP_512_ATU_STATUS_NF_PA null, 2 "}},
      {"All",
       "gExclui_NF_Todas_PA",
       Variant(5),
       Variant(),
       Variant(),
       "",
       {"EXEC SP_512_EXC_TODAS_NF_PA '5', 7, null "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    db.replaceBody("SP_512_EXC_NF_DEST_PA", "SELECT 0 AS retorno;");
    db.replaceBody("SP_512_EXC_TODAS_NF_PA", "SELECT 0 AS retorno, NULL AS Msg_Ret;");
    db.replaceBody("SP_512_ATU_STATUS_NF_PA", "SELECT 0 AS retorno;");
    db.clearTrace();
    MethodCall call(c.method, db);
    call["INvntSolicit_Embarque_Container_ID"] = c.request;
    call["INvntAgendamento_Frac_ID"] = c.scheduling;
    if (std::string(c.method) == "gExclui_NF_PA") call["INmtzNotas_Fiscais"] = c.matrix;
    EXPECT_EQ(call.run(), Variant(static_cast<std::int16_t>(c.message.empty() ? 0 : 10)));
    EXPECT_EQ(call["outvntMsg_Ret"], c.message.empty() ? Variant() : Variant(c.message));
    EXPECT_EQ(db.trace(), c.procedures);
  }
}

// Deleted but the status not updated: the invoices stay deleted and the call reports the
// status update's failure.
TEST(DeletionMethods, AStatusFailureAfterTheDeletion) {
  Database db;
  db.replaceBody("SP_512_EXC_NF_DEST_PA", "SELECT 0 AS retorno;");
  db.replaceBody("SP_512_ATU_STATUS_NF_PA", "SELECT 1 AS retorno;");
  MethodCall call("gExclui_NF_PA", db);
  call["INvntSolicit_Embarque_Container_ID"] = Variant(1);
  call["INmtzNotas_Fiscais"] = documents({Variant(1)});
  EXPECT_EQ(call.run(), Variant(std::int16_t{10}));
  EXPECT_EQ(call["outvntMsg_Ret"],
            Variant("Problema na Atualização do status das Notas Fiscais dos destinatários. "
                    "Contacte o Administrador do Sistema."));
}

// Request 1 holds documents 1, 2 and 3. A row whose id is not a whole number above 0 ends the
// call in its trap before anything is deleted, even when a good row comes before it: "1,3" or
// "1.3" must never become the list '1,3', the documents 1 and 3. An id of 0 or below marks no
// stored row; a whole number written with a separator is that number.
TEST(DeletionMethods, ADocumentIdThatIsNotAWholeNumberDeletesNothing) {
  const std::string trapText =
      "Problema na Exclusão da Nf de destinatário. Contacte o Administrador do Sistema.";
  const std::string label = " - k512NFPA.gExclui_NF_PA -(";
  const std::string typeMismatch = "Tipos incompatíveis";
  const std::string fraction =
      "Documento de transporte inválido na linha 2 (não é um número inteiro): ";
  struct Case {
    std::vector<Variant> column10;
    std::string message;  // empty: deleted
    std::string detail;   // how the detail starts, after the label
    std::vector<int> deleted = {};
  } cases[] = {
      {{Variant(2), Variant("1.3")}, trapText, fraction},
      {{Variant(2), Variant("1,3")}, trapText, fraction},
      {{Variant(2), Variant(" 0,5")}, trapText, fraction},
      {{Variant(2), Variant(1.3)}, trapText, fraction},
      {{Variant(2), Variant("abc")}, trapText, typeMismatch},
      {{Variant(2), Variant("1;3")}, trapText, typeMismatch},
      {{Variant("-2")}, "Informe Notas Fiscais gravadas para efetuar a exclusão.", ""},
      {{Variant("-2"), Variant("3,0")}, "", "", {3}},
      {{Variant("3.0"), Variant(0)}, "", "", {3}},
  };
  for (char separator : {',', '.'}) {
    test::DecimalSeparator guard(separator);
    for (const Case& c : cases) {
      SCOPED_TRACE(debugString(c.column10.back()) + " with '" + separator + "'");
      Database db;
      const std::string before = db.contents();
      MethodCall call("gExclui_NF_PA", db, Variant(1));  // user 1 sees the detail
      call["INvntSolicit_Embarque_Container_ID"] = Variant(1);
      call["INmtzNotas_Fiscais"] = documents(c.column10);
      EXPECT_EQ(call.run(), Variant(static_cast<std::int16_t>(c.message.empty() ? 0 : 10)));
      const std::string msg = toText(call["outvntMsg_Ret"]);
      if (c.message == trapText) {
        EXPECT_TRUE(msg.starts_with(trapText + label + c.detail)) << msg;
        EXPECT_EQ(db.logRows().rows.size(), 1u);
      } else {
        EXPECT_EQ(msg, c.message);
      }
      if (c.deleted.empty()) {
        EXPECT_EQ(db.contents(), before);
        continue;
      }
      for (int document : {1, 2, 3}) {
        const bool gone =
            std::find(c.deleted.begin(), c.deleted.end(), document) != c.deleted.end();
        EXPECT_EQ(toNumber(db.query("SELECT COUNT(*) FROM DOCTO_TRANSPORTE WHERE "
                                    "DOCTO_TRANSPORTE_ID = " +
                                    std::to_string(document))
                               .rows.at(0)
                               .at(0)),
                  gone ? 0 : 1)
            << document;
      }
    }
  }
}

TEST(DeletionMethods, NotAMatrixEndsInTheTrap) {
  for (int user : {7, 1}) {
    Database db;
    MethodCall call("gExclui_NF_PA", db, Variant(user));
    call["INvntSolicit_Embarque_Container_ID"] = Variant(1);
    call["INmtzNotas_Fiscais"] = Variant("x");
    EXPECT_EQ(call.run(), Variant(std::int16_t{10}));
    const std::string text =
        "Problema na Exclusão da Nf de destinatário. Contacte o Administrador do Sistema.";
    if (user == 1)
      EXPECT_TRUE(toText(call["outvntMsg_Ret"]).starts_with(text + " - k512NFPA.gExclui_NF_PA -("));
    else
      EXPECT_EQ(call["outvntMsg_Ret"], Variant(text));
    EXPECT_TRUE(db.trace().size() == 1);  // the log row only
  }
}

}  // namespace
}  // namespace nfpa
