// The error trap of routines and the frame of the public methods: result code, failure text,
// error detail, the log row and what user 1 is shown.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "component/frame.h"
#include "db/trap.h"
#include "platform/errors.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::Database;

// Tests the error trap (isUserOne, errorLabel, errorDetail, guarded) and methodFrame. Each test
// builds a Call whose Context is made from its own connection, dialect and user variants, runs a
// body that succeeds, returns false or throws, and checks the result code, the message and the
// LOG_MSG rows. On a thrown error user 1 gets the failure text plus the detail, and other users
// get only the failure text. The log row stores the text without parentheses, and no row is
// written when the dialect is blank.
const Variant kNull = Variant::null();
constexpr const char* kUntouched = "mensagem anterior";
constexpr const char* kMethodFailure =
    "Problema na Consulta da Nota Fiscal do Destinatário. Contacte o Administrador do Sistema.";

// The call context of one test: the test database's connection, a dialect and a user.
struct Call {
  // ctx is declared after connection, dialect and user, so those members are initialised before it
  // is built from them.
  explicit Call(Database& db, Variant user = 7) : connection(db.variant()), user(user) {}
  Variant connection;
  Variant dialect{"SQLSERVER"};
  Variant user;
  Variant msg{kUntouched};
  Context ctx{connection, dialect, user};
};

// The frame of a reading method whose only parameters are the call's context and message.
Variant frame(Call& call, std::string_view method, std::string_view failure, const MethodBody& body,
              std::string_view label = {}) {
  // The four call variants in the order connection, dialect, user, message, as methodFrame
  // receives them.
  Variant* parameters[] = {&call.connection, &call.dialect, &call.user, &call.msg};
  return methodFrame(call.ctx, call.msg, {method, failure, drivers::Access::Read, label},
                     parameters, body);
}

// ---- isUserOne -------------------------------------------------------------------------------

TEST(TrapUserOne, ComparedAsANumber) {
  struct Case {
    const char* name;
    Variant user;
    bool one;
  };
  // Users are compared as numbers: blanks and leading zeros around 1 still count, while "1a", 1.5,
  // true, null, empty text and an empty Variant do not.
  const std::vector<Case> cases = {
      {"Number", 1, true},
      {"Int16", std::int16_t{1}, true},
      {"Double", 1.0, true},
      {"Text", "1", true},
      {"TextLeadingBlank", " 1", true},
      {"TextTrailingBlank", "1 ", true},
      {"TextLeadingZero", "01", true},
      {"Null", kNull, false},
      {"Letters", "abc", false},
      {"OtherUser", 7, false},
      {"Zero", 0, false},
      {"EmptyText", "", false},
      {"EmptyVariant", Variant(), false},
      {"NumberThenLetter", "1a", false},
      {"AlmostOne", 1.5, false},
      {"BooleanTrue", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isUserOne(c.user), c.one);
  }
}

// ---- Error label and detail ------------------------------------------------------------------

TEST(TrapDetail, LabelDescriptionStepAndCommand) {
  EXPECT_EQ(errorLabel("gConsulta_NF_PA"), " - k512NFPA.gConsulta_NF_PA -(");

  Trap trap("Falha.", "mTeste_PA");
  // With step 0 and no command the detail ends at " No Nº 0)"; a step and a command replace the 0
  // and follow the ")".
  EXPECT_EQ(errorDetail(trap, "Erro X"), " - k512NFPA.mTeste_PA -(Erro X :  No Nº 0)");
  trap.step = 12;
  trap.command = "EXECUTE SP_TESTE 1, 'a'";
  EXPECT_EQ(errorDetail(trap, "Erro X"),
            " - k512NFPA.mTeste_PA -(Erro X :  No Nº 12)EXECUTE SP_TESTE 1, 'a'");
}

TEST(TrapGuarded, RoutineReturnsFalseAndReportsWithTheCommandText) {
  Database db;
  Call call(db, 1);
  Trap trap("Problema no Teste. Contacte o Administrador do Sistema.", "mTeste_PA");
  // The body sets the step and command before throwing, so the trap's report carries both.
  bool result = guarded(call.ctx, call.msg, trap, [](Trap& t) -> bool {
    t.step = 2;
    t.command = "EXECUTE SP_TESTE 5";
    throw Error(errc::kTypeMismatch, "Tipos incompatíveis");
  });
  EXPECT_FALSE(result);
  const std::string expected =
      "Problema no Teste. Contacte o Administrador do Sistema. - k512NFPA.mTeste_PA "
      "-(Tipos incompatíveis :  No Nº 2)EXECUTE SP_TESTE 5";
  EXPECT_EQ(call.msg, Variant(expected));
  auto rows = db.logRows().rows;
  ASSERT_EQ(rows.size(), 1u);
  // The fourth column holds the reported text with the two parentheses removed.
  EXPECT_EQ(rows[0][3],
            Variant("Problema no Teste. Contacte o Administrador do Sistema. - "
                    "k512NFPA.mTeste_PA -Tipos incompatíveis :  No Nº 2EXECUTE SP_TESTE 5"));
}

TEST(TrapGuarded, BodyResultPassesThroughUntouched) {
  Database db;
  Call call(db);
  Trap trap("Falha.", "mTeste_PA");
  // The body's own true or false is returned as is, with no message and no log row.
  EXPECT_TRUE(guarded(call.ctx, call.msg, trap, [](Trap&) { return true; }));
  EXPECT_FALSE(guarded(call.ctx, call.msg, trap, [](Trap&) { return false; }));
  EXPECT_EQ(call.msg, Variant(kUntouched));
  EXPECT_TRUE(db.logRows().rows.empty());
}

// ---- Method frame ----------------------------------------------------------------------------

// A method body that numbers a step and then fails the way the run time does.
bool failingBody(const Context&, Trap& t) {
  t.step = 4;
  throw Error(errc::kTypeMismatch, "Tipos incompatíveis");
}

// The type is checked as well, so an equal value of another type would still fail.
void expectResultCode(const Variant& result, std::int16_t code) {
  EXPECT_EQ(result.type(), VarType::Int16) << typeName(result.type());
  EXPECT_EQ(result, Variant(code));
}

// The Nº 4 comes from failingBody's step.
const std::string kDetail = " - k512NFPA.gConsulta_NF_PA -(Tipos incompatíveis :  No Nº 4)";
// As LOG_MSG holds it: the log writer drops the parentheses.
const std::string kLogged =
    "Problema na Consulta da Nota Fiscal do Destinatário. Contacte o Administrador do Sistema. - "
    "k512NFPA.gConsulta_NF_PA -Tipos incompatíveis :  No Nº 4";

TEST(FrameError, OtherUsersSeeTheFailureTextAlone) {
  // Null, letters and 0 are all treated as other users. The first column is 1, the fourth holds
  // kLogged and the fifth is null.
  for (const Variant& user : {Variant(7), kNull, Variant("abc"), Variant(0)}) {
    SCOPED_TRACE(isUserOne(user));
    Database db;
    Call call(db, user);
    Variant result = frame(call, "gConsulta_NF_PA", kMethodFailure, failingBody);
    expectResultCode(result, kFailure);
    EXPECT_EQ(call.msg, Variant(kMethodFailure));
    auto rows = db.logRows().rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], Variant(1));
    EXPECT_EQ(rows[0][3], Variant(kLogged));
    EXPECT_EQ(rows[0][4], kNull);
  }
}

TEST(FrameError, UserOneSeesTheLoggedText) {
  for (const Variant& user : {Variant(1), Variant("1"), Variant(1.0)}) {
    Database db;
    Call call(db, user);
    Variant result = frame(call, "gConsulta_NF_PA", kMethodFailure, failingBody);
    expectResultCode(result, kFailure);
    EXPECT_EQ(call.msg, Variant(std::string(kMethodFailure) + kDetail));
    auto rows = db.logRows().rows;
    ASSERT_EQ(rows.size(), 1u);
    // The second column holds the user, 1 here.
    EXPECT_EQ(rows[0][1], Variant(1));
    EXPECT_EQ(rows[0][3], Variant(kLogged));
  }
}

TEST(FrameError, OwnLabelAndStepZero) {
  Database db;
  Call call(db, 1);
  const char* failure =
      "Problema na Consulta do Endereço do Embarcador. Contacte o Administrador do Sistema.";
  // A label passed to the frame replaces the default errorLabel, and a std::runtime_error is
  // caught like Error, its text becoming the description with step 0.
  Variant result = frame(
      call, "gConsulta_Endereco_Pessoa_Emb", failure,
      [](const Context&, Trap&) -> bool { throw std::runtime_error("falha qualquer"); },
      " - K512NFCTR.gConsulta_Endereco_Pessoa_Emb -(");
  expectResultCode(result, kFailure);
  EXPECT_EQ(call.msg, Variant(std::string(failure) +
                              " - K512NFCTR.gConsulta_Endereco_Pessoa_Emb -(falha qualquer :  "
                              "No Nº 0)"));
}

TEST(FrameError, DatabaseErrorCarriesTheEnginesMessage) {
  Database db;
  Call call(db, 1);
  // Opening a query against a missing table fails at step 9, and the engine's message reaches the
  // detail.
  Variant result = frame(call, "gConsulta_NF_PA", kMethodFailure, [](const Context& ctx, Trap& t) {
    t.step = 9;
    Recordset rs;
    rs.CursorLocation = adUseClient;
    rs.Open(Variant("SELECT X FROM TABELA_INEXISTENTE"), ctx.connection, adOpenStatic,
            adLockReadOnly);
    return true;
  });
  expectResultCode(result, kFailure);
  const std::string msg = toText(call.msg);
  EXPECT_TRUE(msg.starts_with(std::string(kMethodFailure) + " - k512NFPA.gConsulta_NF_PA -("))
      << msg;
  EXPECT_NE(msg.find("no such table: TABELA_INEXISTENTE"), std::string::npos) << msg;
  EXPECT_TRUE(msg.ends_with(" :  No Nº 9)")) << msg;
  EXPECT_EQ(db.logRows().rows.size(), 1u);
}

TEST(FrameSuccess, ResultZeroAndMessageUntouched) {
  Database db;
  Call call(db, 1);
  Variant result =
      frame(call, "gConsulta_NF_PA", kMethodFailure, [](const Context&, Trap&) { return true; });
  expectResultCode(result, kSuccess);
  EXPECT_EQ(call.msg, Variant(kUntouched));
  EXPECT_TRUE(db.logRows().rows.empty());
}

// A body returning false makes the result kFailure, but the frame adds no text and writes no log
// row: msg keeps whatever the body put there, even for user 7.
TEST(FrameRoutineFailure, MethodAddsNothingToTheRoutinesMessage) {
  Database db;
  Call call(db, 1);
  Variant result = frame(call, "gConsulta_NF_PA", kMethodFailure, [&](const Context&, Trap&) {
    call.msg = Variant("Mensagem da rotina.");
    return false;
  });
  expectResultCode(result, kFailure);
  EXPECT_EQ(call.msg, Variant("Mensagem da rotina."));
  EXPECT_TRUE(db.logRows().rows.empty());

  Call quiet(db, 7);
  result =
      frame(quiet, "gConsulta_NF_PA", kMethodFailure, [](const Context&, Trap&) { return false; });
  expectResultCode(result, kFailure);
  EXPECT_EQ(quiet.msg, Variant(kUntouched));
}

TEST(FrameError, BrokenLogDoesNotChangeTheResult) {
  Database db;
  // With LOG_MSG gone, writing the log fails, yet the frame neither throws nor changes the code or
  // the message.
  db.exec("DROP TABLE LOG_MSG");
  Call call(db, 7);
  Variant result;
  EXPECT_NO_THROW(result = frame(call, "gConsulta_NF_PA", kMethodFailure, failingBody));
  expectResultCode(result, kFailure);
  EXPECT_EQ(call.msg, Variant(kMethodFailure));
}

TEST(FrameError, NoDialectStillReportsButWritesNoLog) {
  Database db;
  Call call(db, 1);
  // A blank dialect still fills the message but skips the log row.
  call.dialect = Variant("  ");
  Variant result = frame(call, "gConsulta_NF_PA", kMethodFailure, failingBody);
  expectResultCode(result, kFailure);
  EXPECT_EQ(call.msg, Variant(std::string(kMethodFailure) + kDetail));
  EXPECT_TRUE(db.logRows().rows.empty());
}

}  // namespace
}  // namespace nfpa
