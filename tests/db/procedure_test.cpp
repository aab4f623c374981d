// The stored-procedure mechanism, driven through a test procedure whose body each test
// replaces: the command text sent, the checks, every failure form and what user 1 is shown.
#include "db/procedure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/literals.h"
#include "db/trap.h"
#include "drivers/procedure_call.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::Database;
using test::DecimalSeparator;

// Tests callProcedure by giving the test database's SP_TESTE a new body for each case, calling it
// through a Context made of the database's connection variant, a SQLSERVER dialect and a user, and
// then inspecting the traced commands, opened result sets, LOG_MSG rows and the message variant.
// The run helper links the argument builder, the read callback and the no-row callback to one
// Outcome. In failure cases user 1 sees the failure text plus a detail, while other users see only
// the start, and each detailed failure writes exactly one log row. Later groups cover passing
// statuses, trap-handled errors, command text building and the values Arguments keeps beside the
// text.
const Variant kNull = Variant::null();
// Put into msg before every call so a test can tell whether callProcedure wrote the message;
// success paths expect this text back unchanged.
constexpr const char* kUntouched = "mensagem anterior";
constexpr const char* kFailure = "Problema no Teste. Contacte o Administrador do Sistema.";
// What kTeste's prefix gives with run's default arguments 5 and "x": the number goes in bare, the
// text in quotes, and the two are joined by ", ".
constexpr const char* kCommand = "EXECUTE SP_TESTE 5, 'x'";

// A writing routine with every check, as most of the family is.
const Procedure kTeste{
    .routine = "mTeste_PA",
    .prefix = "EXECUTE SP_TESTE ",
    .options = kWriting,
    .checks = checks::kWritten,
    .failureText = kFailure,
};

// A body that leaves the call with a closed result set: with the state check it fails as "State =
// 0", and without it the trap reports "object is closed".
const std::string kUpdateOnly = test::kClosedBody;
// Returns the expected columns but, through WHERE 1 = 0, no rows; :a is still bound so the
// parameter list matches.
const std::string kNoRow = "SELECT 0 AS retorno, 'm' AS Msg_Ret, :a AS VALOR WHERE 1 = 0;";

// Builds a one-row body from a status and a message expression, e.g. answering("10") gives "SELECT
// 10 AS retorno, 'Mensagem.' AS Msg_Ret, :a AS VALOR;"; VALOR echoes argument a, so a read that
// runs stores 5.
std::string answering(const std::string& status, const std::string& message = "'Mensagem.'",
                      const std::string& messageColumn = "Msg_Ret") {
  return "SELECT " + status + " AS retorno, " + message + " AS " + messageColumn + ", :a AS VALOR;";
}

// Each field starts at a value the call would not leave on its own, so an unchanged valor or a
// false noRowCalled shows that callback never ran.
struct Outcome {
  bool result = false;
  Variant msg;
  Variant valor{"valor anterior"};  // what the read step stored
  bool noRowCalled = false;
  std::vector<std::string> commands;  // the trace, log inserts left out
  std::vector<Opening> openings;      // the result sets opened, log inserts left out
  std::string logged;                 // the one log row's MSG01..MSG05 joined; "" when none
  std::size_t logRows = 0;
};

// Replaces SP_TESTE with parameters a and b, passes a as a number and b as text, reads VALOR on a
// row and flags onNoRow. It then copies out the non-log commands, the openings and the log rows.
Outcome run(Database& db, const Procedure& proc, const std::string& body, const Variant& user,
            const Variant& a = 5, const Variant& b = "x") {
  db.replaceProcedure("SP_TESTE", "a, b", body);
  // Clearing here keeps the replacement's own statements out, so the trace holds only what the
  // call sends.
  db.clearTrace();
  Outcome out;
  Variant connection = db.variant();
  Variant dialect("SQLSERVER");
  Variant userId = user;
  Context ctx{connection, dialect, userId};
  // Set before the call, so an unchanged message means callProcedure never wrote it.
  out.msg = Variant(kUntouched);
  out.result = callProcedure(ctx, out.msg, proc,
                             {.arguments = [&](Arguments& args) { args.number(a).text(b); },
                              .read = [&](Recordset& rs) { out.valor = rs.Fields("VALOR"); },
                              .onNoRow = [&] { out.noRowCalled = true; }});
  // Log inserts are dropped so a failing call's commands still compare equal to the single
  // EXECUTE.
  for (const std::string& command : db.trace())
    if (!command.starts_with("INSERT INTO LOG_MSG")) out.commands.push_back(command);
  out.openings = db.openings();
  auto rows = db.logRows().rows;
  out.logRows = rows.size();
  // Only the first row is joined; the tests that read logged also check that there is exactly one
  // row.
  if (!rows.empty()) out.logged = Database::loggedText(rows[0]);
  return out;
}

// ---- Checks that fail, every form, for user 7 and for user 1 ---------------------------------

struct FailureCase {
  const char* name;
  Procedure proc;
  std::string body;
  // Without detail this is the whole message; with detail, user 1 sees start + detail and the log
  // stores the two together, filtered.
  std::string start;   // the message every user sees
  std::string detail;  // the failure detail, logged and shown to user 1; "" when not logged
};

// Takes the Procedure by value, so kTeste stays as it is and each case changes only its own copy.
Procedure with(Procedure p, void (*change)(Procedure&)) {
  change(p);
  return p;
}

// Each case runs for user 7, numeric 1 and text "1", and isUserOne counts both 1s as user 1. Every
// case must return false, send exactly the one EXECUTE, leave valor untouched (no read) and never
// call onNoRow.
TEST(ProcedureChecks, FailuresForUserSevenAndUserOne) {
  // The default labels give detail + " : SQL = " + command. A label ending in ": " gets " No Nº
  // 0)" and the command added, and a label ending in ") " is followed directly by the command.
  const std::string cmd = kCommand;
  const std::vector<FailureCase> cases = {
      {"StateClosed", kTeste, kUpdateOnly, kFailure,
       " - k512NFPA.mTeste_PA -( State = 0 ) : SQL = " + cmd},
      {"StateClosedLabelEndingInColon",
       with(kTeste, [](Procedure& p) { p.stateLabel = " - k512NFPA.mTeste_PA -( State = 0  : "; }),
       kUpdateOnly, kFailure, " - k512NFPA.mTeste_PA -( State = 0  :  No Nº 0)" + cmd},
      {"NoRowLogged", kTeste, kNoRow, kFailure,
       " - k512NFPA.mTeste_PA -(Fim de Arquivo) : SQL = " + cmd},
      {"NoRowLoggedLabelEndingInColon",
       with(kTeste,
            [](Procedure& p) { p.endOfDataLabel = " - k512NFPA.mTeste_PA -(Fim de Arquivo : "; }),
       kNoRow, kFailure, " - k512NFPA.mTeste_PA -(Fim de Arquivo :  No Nº 0)" + cmd},
      {"NoRowLoggedLabelEndingInBlank",
       with(kTeste,
            [](Procedure& p) { p.endOfDataLabel = " - k512NFPA.mTeste_PA -(Fim de Arquivo ) "; }),
       kNoRow, kFailure, " - k512NFPA.mTeste_PA -(Fim de Arquivo ) " + cmd},
      {"NoRowMessage",
       with(kTeste,
            [](Procedure& p) {
              // Message mode shows noRowMessage as the whole text, with no detail and no log row,
              // even to user 1.
              p.checks.noRow = NoRow::Message;
              p.noRowMessage = "Nenhum registro encontrado.";
            }),
       kNoRow, "Nenhum registro encontrado.", ""},
      {"StatusTenFailsNonZeroLogged", kTeste, answering("10"), kFailure,
       " - k512NFPA.mTeste_PA -( Retorno <> 10 ) : SQL = " + cmd},
      {"StatusMinusOneFailsNonZero", kTeste, answering("-1"), kFailure,
       " - k512NFPA.mTeste_PA -( Retorno <> 10 ) : SQL = " + cmd},
      {"StatusAsTextFailsNonZero", kTeste, answering("'10'"), kFailure,
       " - k512NFPA.mTeste_PA -( Retorno <> 10 ) : SQL = " + cmd},
      {"StatusLoggedLabelEndingInColon",
       with(kTeste,
            [](Procedure& p) { p.statusLabel = " - k512NFPA.mTeste_PA -( Retorno <> 10 : "; }),
       answering("10"), kFailure, " - k512NFPA.mTeste_PA -( Retorno <> 10 :  No Nº 0)" + cmd},
      {"LoggedChecksUseTheirOwnText",
       with(kTeste, [](Procedure& p) { p.checkFailureText = "Problema na verificação."; }),
       answering("10"), "Problema na verificação.",
       " - k512NFPA.mTeste_PA -( Retorno <> 10 ) : SQL = " + cmd},
      {"ProcedureMessage",
       with(kTeste, [](Procedure& p) { p.checks.failure = StatusFailure::ProcedureMessage; }),
       answering("10", "'Container já utilizado.'"), "Container já utilizado.", ""},
      {"ProcedureMessageLowerCaseColumn",
       with(kTeste, [](Procedure& p) { p.checks.failure = StatusFailure::ProcedureMessage; }),
       answering("1", "'Mensagem em msg_ret.'", "msg_ret"), "Mensagem em msg_ret.", ""},
      {"ProcedureMessageNull",
       with(kTeste, [](Procedure& p) { p.checks.failure = StatusFailure::ProcedureMessage; }),
       answering("1", "NULL"), "", ""},
      {"ProcedureMessagePositiveTest",
       with(kTeste,
            [](Procedure& p) {
              // Status 3 fails the Positive test here, while PassingStatusesReadTheRow shows -1, 0
              // and NULL passing it.
              p.checks.status = StatusTest::Positive;
              p.checks.failure = StatusFailure::ProcedureMessage;
            }),
       answering("3", "'Valor positivo.'"), "Valor positivo.", ""},
      {"BothKeepsTheProcedureMessage",
       with(kTeste, [](Procedure& p) { p.checks.failure = StatusFailure::Both; }),
       answering("10", "'Container já utilizado.'"), "Container já utilizado.",
       " - k512NFPA.mTeste_PA -( Retorno <> 10 ) : SQL = " + cmd},
      {"BothEmptyMessageGivesTheFailureText",
       with(kTeste, [](Procedure& p) { p.checks.failure = StatusFailure::Both; }),
       answering("10", "''"), kFailure, " - k512NFPA.mTeste_PA -( Retorno <> 10 ) : SQL = " + cmd},
      {"BothNullMessageGivesTheFailureText",
       with(kTeste, [](Procedure& p) { p.checks.failure = StatusFailure::Both; }),
       answering("10", "NULL", "MSG_RET"), kFailure,
       " - k512NFPA.mTeste_PA -( Retorno <> 10 ) : SQL = " + cmd},
  };
  for (const FailureCase& c : cases) {
    // The text "1" must behave exactly like the number 1, because isUserOne compares users as
    // numbers.
    for (const Variant& user : {Variant(7), Variant(1), Variant("1")}) {
      SCOPED_TRACE(std::string(c.name) + (isUserOne(user) ? " for user 1" : " for user 7"));
      Database db;
      Outcome out = run(db, c.proc, c.body, user);
      EXPECT_FALSE(out.result);
      // One command only: a failed check sends nothing after the EXECUTE.
      EXPECT_EQ(out.commands, std::vector<std::string>{cmd});
      EXPECT_EQ(out.valor, Variant("valor anterior"));
      EXPECT_FALSE(out.noRowCalled);
      // E.g. StateClosed shows user 1 "Problema no Teste. … Sistema. - k512NFPA.mTeste_PA -( State
      // = 0 ) : SQL = EXECUTE SP_TESTE 5, 'x'", while user 7 sees kFailure alone.
      const std::string shown = isUserOne(user) ? c.start + c.detail : c.start;
      EXPECT_EQ(out.msg, Variant(shown));
      if (c.detail.empty()) {
        EXPECT_EQ(out.logRows, 0u);
      } else {
        EXPECT_EQ(out.logRows, 1u);
        // The log stores the text after gFiltra_Caracteres, so the expectation is filtered the
        // same way rather than compared raw.
        EXPECT_EQ(out.logged, gFiltra_Caracteres(Variant(c.start + c.detail)));
      }
    }
  }
}

// Shows the stored form directly: "-( Retorno <> 10 )" becomes "- Retorno  10 " and 'x' loses its
// quotes. The first column holds 1 and the second holds the calling user, 7.
TEST(ProcedureChecks, LogRowOfAStatusFailureAsStored) {
  Database db;
  Outcome out = run(db, kTeste, answering("10"), 7);
  EXPECT_EQ(out.logged,
            "Problema no Teste. Contacte o Administrador do Sistema. - k512NFPA.mTeste_PA - "
            "Retorno  10  : SQL = EXECUTE SP_TESTE 5, x");
  auto rows = db.logRows().rows;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], Variant(1));
  EXPECT_EQ(rows[0][1], Variant(7));
}

// ---- Answers that pass -----------------------------------------------------------------------

TEST(ProcedureChecks, PassingStatusesReadTheRow) {
  struct Case {
    const char* name;
    StatusTest test;
    std::string status;
  };
  // NULL, 0 and empty text pass NonZero; NULL, 0 and -1 pass Positive; with no status test even 10
  // passes.
  const std::vector<Case> cases = {
      {"NullPassesNonZero", StatusTest::NonZero, "NULL"},
      {"NullPassesPositive", StatusTest::Positive, "NULL"},
      {"ZeroPassesNonZero", StatusTest::NonZero, "0"},
      {"ZeroPassesPositive", StatusTest::Positive, "0"},
      {"MinusOnePassesPositive", StatusTest::Positive, "-1"},
      {"EmptyTextPassesNonZero", StatusTest::NonZero, "''"},
      {"AnyStatusWithoutTest", StatusTest::None, "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    Procedure proc = kTeste;
    // The failure form is None only when there is no status test, so every other case keeps a
    // logged failure that would show up if the status failed.
    proc.checks = Checks{StateCheck::Yes, NoRow::LoggedFailure, c.test,
                         c.test == StatusTest::None ? StatusFailure::None : StatusFailure::Logged};
    Outcome out = run(db, proc, answering(c.status), 1);
    EXPECT_TRUE(out.result);
    // valor 5 is the echoed argument, so the read ran; the untouched msg and the absence of a log
    // row show that success writes neither.
    EXPECT_EQ(out.valor, Variant(5));
    EXPECT_EQ(out.msg, Variant(kUntouched));
    EXPECT_EQ(out.logRows, 0u);
  }
}

// Without the state check a closed result set is not caught as a check, so the run-time error
// reaches the trap. Because the step number after "No Nº" is not fixed here, only the prefix and
// the ")" + command suffix are checked.
TEST(ProcedureChecks, ClosedResultSetWithoutStateCheckGoesToTheTrap) {
  Database db;
  Procedure proc = kTeste;
  proc.checks.state = StateCheck::No;
  Outcome out = run(db, proc, kUpdateOnly, 1);
  EXPECT_FALSE(out.result);
  const std::string msg = toText(out.msg);
  EXPECT_TRUE(msg.starts_with(std::string(kFailure) + " - k512NFPA.mTeste_PA -(" +
                              "Operation is not allowed when the object is closed. :  No Nº "))
      << msg;
  EXPECT_TRUE(msg.ends_with(std::string(")") + kCommand)) << msg;
  EXPECT_EQ(out.logRows, 1u);
}

// Under Accept, both option sets return true and call onNoRow but never read, so valor and msg
// stay as they were.
TEST(ProcedureNoRow, AcceptedLeavesOutValuesUntouched) {
  for (OptionSet options : {kReading, kWriting}) {
    Database db;
    Procedure proc = kTeste;
    proc.options = options;
    proc.checks.noRow = NoRow::Accept;
    Outcome out = run(db, proc, kNoRow, 1);
    EXPECT_TRUE(out.result);
    EXPECT_TRUE(out.noRowCalled);
    EXPECT_EQ(out.valor, Variant("valor anterior"));
    EXPECT_EQ(out.msg, Variant(kUntouched));
    EXPECT_EQ(out.logRows, 0u);
  }
}

TEST(ProcedureNoRow, AcceptedLeavesAnOutArrayUntouched) {
  Database db;
  // With argument 9 the WHERE rejects every row, so read is never called.
  db.replaceProcedure("SP_TESTE", "a", "SELECT 1 AS A, 2 AS B WHERE :a = 0;");
  Variant connection = db.variant(), dialect("SQLSERVER"), user(1), msg(kUntouched);
  Context ctx{connection, dialect, user};
  // Bounds {2, 1} match allRows' (column, row) layout: two columns, one row.
  SafeArray given = SafeArray::zeroBased({2, 1});
  given(0, 0) = Variant("anterior");
  Variant rows{SafeArray(given)};
  Procedure proc{.routine = "mTeste_PA",
                 .prefix = "EXECUTE SP_TESTE ",
                 .options = kReading,
                 .checks = checks::kNone,
                 .failureText = kFailure};
  EXPECT_TRUE(callProcedure(ctx, msg, proc,
                            {.arguments = [](Arguments& args) { args.number(9); },
                             .read = [&](Recordset& rs) { rows = allRows(rs); }}));
  // Still equal to the given array, so an accepted empty answer does not replace an out array with
  // an empty one.
  EXPECT_EQ(rows, Variant(SafeArray(given)));
  EXPECT_EQ(msg, Variant(kUntouched));
}

// allRows gives a zero-based array indexed (column, row). With argument 3 the rows are (3, 'x')
// and (4, NULL), so a(0,0)=3, a(1,0)="x", a(0,1)=4, a(1,1)=null.
TEST(ProcedureRead, AllRowsAsColumnByRow) {
  Database db;
  db.replaceProcedure("SP_TESTE", "a",
                      "SELECT :a AS A, 'x' AS B UNION ALL SELECT :a + 1, NULL ORDER BY 1;");
  Variant connection = db.variant(), dialect("SQLSERVER"), user(1), msg(kUntouched);
  Context ctx{connection, dialect, user};
  Variant rows;
  Procedure proc{.routine = "mTeste_PA",
                 .prefix = "EXECUTE SP_TESTE ",
                 .options = kReading,
                 .checks = checks::kNone,
                 .failureText = kFailure};
  EXPECT_TRUE(callProcedure(ctx, msg, proc,
                            {.arguments = [](Arguments& args) { args.number(3); },
                             .read = [&](Recordset& rs) { rows = allRows(rs); }}));
  ASSERT_TRUE(rows.isArray());
  const SafeArray& a = rows.array();
  EXPECT_EQ(a.bounds(), (std::vector<SafeArray::Bound>{{0, 1}, {0, 1}}));
  EXPECT_EQ(a(0, 0), Variant(3));
  EXPECT_EQ(a(1, 0), Variant("x"));
  EXPECT_EQ(a(0, 1), Variant(4));
  EXPECT_EQ(a(1, 1), kNull);
}

// then runs after read, and its return value becomes the call's result; read happens both times,
// and a false verdict writes no message.
TEST(ProcedureRead, ThenDecidesTheResultAfterTheRead) {
  Database db;
  db.replaceProcedure("SP_TESTE", "a", "SELECT :a AS VALOR;");
  Variant connection = db.variant(), dialect("SQLSERVER"), user(1), msg(kUntouched);
  Context ctx{connection, dialect, user};
  Procedure proc{.routine = "mTeste_PA",
                 .prefix = "EXECUTE SP_TESTE ",
                 .options = kReading,
                 .checks = checks::kNone,
                 .failureText = kFailure};
  Variant valor;
  for (bool verdict : {true, false}) {
    EXPECT_EQ(callProcedure(ctx, msg, proc,
                            {.arguments = [](Arguments& args) { args.number(8); },
                             .read = [&](Recordset& rs) { valor = rs.Fields("VALOR"); },
                             .then = [&] { return verdict; }}),
              verdict);
    EXPECT_EQ(valor, Variant(8));
  }
  EXPECT_EQ(msg, Variant(kUntouched));
}

// ---- Errors handled by the trap --------------------------------------------------------------

TEST(ProcedureTrap, MissingColumnWhileReading) {
  for (const Variant& user : {Variant(7), Variant(1)}) {
    SCOPED_TRACE(isUserOne(user));
    Database db;
    Outcome out = run(db, kTeste, "SELECT 0 AS retorno, :a AS OUTRA;", user);
    EXPECT_FALSE(out.result);
    EXPECT_EQ(out.commands, std::vector<std::string>{kCommand});
    const std::string prefix = std::string(kFailure) + " - k512NFPA.mTeste_PA -(";
    const std::string description =
        "Item cannot be found in the collection corresponding to the requested name or "
        "ordinal: VALOR :  No Nº ";
    if (isUserOne(user)) {
      const std::string msg = toText(out.msg);
      EXPECT_TRUE(msg.starts_with(prefix + description)) << msg;
      EXPECT_TRUE(msg.ends_with(std::string(")") + kCommand)) << msg;
    } else {
      EXPECT_EQ(out.msg, Variant(kFailure));
    }
    ASSERT_EQ(out.logRows, 1u);
    EXPECT_TRUE(out.logged.starts_with(gFiltra_Caracteres(Variant(prefix + description))))
        << out.logged;
    // The log's command has lost its quotes through filtering: 'x' is stored as x.
    EXPECT_TRUE(out.logged.ends_with("EXECUTE SP_TESTE 5, x")) << out.logged;
  }
}

// The engine's own error text reaches both user 1's message and the log row.
TEST(ProcedureTrap, SqlErrorInTheBody) {
  for (const Variant& user : {Variant(7), Variant(1)}) {
    SCOPED_TRACE(isUserOne(user));
    Database db;
    Outcome out = run(db, kTeste, "SELECT retorno FROM TABELA_INEXISTENTE WHERE 1 = :a;", user);
    EXPECT_FALSE(out.result);
    if (isUserOne(user)) {
      const std::string msg = toText(out.msg);
      EXPECT_TRUE(msg.starts_with(std::string(kFailure) + " - k512NFPA.mTeste_PA -(")) << msg;
      EXPECT_NE(msg.find("no such table: TABELA_INEXISTENTE"), std::string::npos) << msg;
      EXPECT_TRUE(msg.ends_with(std::string(")") + kCommand)) << msg;
    } else {
      EXPECT_EQ(out.msg, Variant(kFailure));
    }
    ASSERT_EQ(out.logRows, 1u);
    EXPECT_NE(out.logged.find("no such table: TABELA_INEXISTENTE"), std::string::npos);
  }
}

// A status that is text which cannot be read as a number goes to the trap, unlike '10', which
// fails NonZero as an ordinary check.
TEST(ProcedureTrap, StatusThatIsNotANumber) {
  Database db;
  Outcome out = run(db, kTeste, answering("'abc'"), 1);
  EXPECT_FALSE(out.result);
  const std::string msg = toText(out.msg);
  EXPECT_TRUE(msg.starts_with(std::string(kFailure) + " - k512NFPA.mTeste_PA -(")) << msg;
  EXPECT_TRUE(msg.ends_with(std::string(")") + kCommand)) << msg;
  EXPECT_EQ(out.logRows, 1u);
}

// "12abc" as a number raises an error while the command is still being built, so SP_TESTE is never
// executed. The message ends with the text built so far, with the quote in a'b doubled.
TEST(ProcedureTrap, ArgumentThatIsNotANumberStopsBeforeTheCall) {
  for (const Variant& user : {Variant(7), Variant(1)}) {
    SCOPED_TRACE(isUserOne(user));
    Database db;
    db.replaceProcedure("SP_TESTE", "a, b, c", "SELECT 0 AS retorno;");
    db.clearTrace();
    Variant connection = db.variant(), dialect("SQLSERVER"), userId(user), msg(kUntouched);
    Context ctx{connection, dialect, userId};
    EXPECT_FALSE(callProcedure(ctx, msg, kTeste, {.arguments = [](Arguments& args) {
                                 args.number(5).text("a'b").number("12abc");
                               }}));
    // Nothing reached the procedure: the only command is the log insert.
    ASSERT_EQ(db.trace().size(), 1u);
    EXPECT_TRUE(db.trace()[0].starts_with("INSERT INTO LOG_MSG ")) << db.trace()[0];
    const std::string msg1 = toText(msg);
    if (isUserOne(user)) {
      EXPECT_TRUE(msg1.starts_with(std::string(kFailure) + " - k512NFPA.mTeste_PA -(")) << msg1;
      EXPECT_TRUE(msg1.ends_with(")EXECUTE SP_TESTE 5, 'a''b'")) << msg1;
    } else {
      EXPECT_EQ(msg1, kFailure);
    }
    auto rows = db.logRows().rows;
    ASSERT_EQ(rows.size(), 1u);
  }
}

// A null number argument stops the call before anything is sent; the message's command is only the
// prefix.
TEST(ProcedureTrap, NullNumericArgument) {
  Database db;
  Outcome out = run(db, kTeste, answering("0"), 1, kNull);
  EXPECT_FALSE(out.result);
  EXPECT_TRUE(out.commands.empty());
  const std::string msg = toText(out.msg);
  EXPECT_TRUE(msg.ends_with(")EXECUTE SP_TESTE ")) << msg;
  EXPECT_EQ(out.logRows, 1u);
}

// The prefix names a procedure the database does not have; the trap reports it with the command
// "EXEC SP_NAO_EXISTE 1".
TEST(ProcedureTrap, UnknownProcedure) {
  Database db;
  Variant connection = db.variant(), dialect("SQLSERVER"), user(1), msg(kUntouched);
  Context ctx{connection, dialect, user};
  Procedure proc = kTeste;
  proc.prefix = "EXEC SP_NAO_EXISTE ";
  EXPECT_FALSE(callProcedure(ctx, msg, proc, {.arguments = [](Arguments& a) { a.number(1); }}));
  const std::string text = toText(msg);
  EXPECT_NE(text.find("SP_NAO_EXISTE"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(")EXEC SP_NAO_EXISTE 1")) << text;
}

// ---- The command text ------------------------------------------------------------------------

TEST(ProcedureCommand, ArgumentsAndSeparators) {
  struct Case {
    const char* name;
    char decimalSeparator;
    std::string separator;
    std::vector<Variant> arguments;  // number, text, decimal, number
    std::string command;
  };
  const std::vector<Case> cases = {
      {"CommaAndBlank", '.', ", ", {5, "x", "1,5", 7}, "EXEC SP_TESTE 5, 'x', 1.5, 7"},
      {"CommaAlone", '.', ",", {5, "x", "1,5", 7}, "EXEC SP_TESTE 5,'x',1.5,7"},
      {"ZeroAndEmptyTextAsNull",
       '.',
       ", ",
       {0, "", "", "0"},
       "EXEC SP_TESTE null, null, null, null"},
      {"NullTextAsNull",
       '.',
       ", ",
       {"abc", kNull, "0,0", Variant()},
       "EXEC SP_TESTE null, null, null, null"},
      {"DecimalUnderCommaLocale",
       ',',
       ", ",
       {2.5, 2.5, 2.5, "007"},
       "EXEC SP_TESTE 2.5, '2,5', 2.5, 007"},
      {"DecimalPointKept", ',', ", ", {1, "a'b", "1.234", 1}, "EXEC SP_TESTE 1, 'a''b', 1.234, 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the decimal separator that the argument conversions in this case see.
    DecimalSeparator guard(c.decimalSeparator);
    Database db;
    db.replaceProcedure("SP_TESTE", "n, t, d, m",
                        "SELECT 0 AS retorno, :n AS N, :t AS T, :d AS D, :m AS M;");
    db.clearTrace();
    Variant connection = db.variant(), dialect("SQLSERVER"), user(1), msg(kUntouched);
    Context ctx{connection, dialect, user};
    Procedure proc = kTeste;
    proc.prefix = "EXEC SP_TESTE ";
    proc.separator = c.separator;
    std::vector<Variant> received(4);
    EXPECT_TRUE(callProcedure(
        ctx, msg, proc,
        {.arguments =
             [&](Arguments& args) {
               args.number(c.arguments[0])
                   .text(c.arguments[1])
                   .decimal(c.arguments[2])
                   .number(c.arguments[3]);
             },
         .read =
             [&](Recordset& rs) {
               received = {rs.Fields("N"), rs.Fields("T"), rs.Fields("D"), rs.Fields("M")};
             }}))
        << toText(msg);
    EXPECT_EQ(db.trace(), std::vector<std::string>{c.command});
    // For the all-null cases, also checks that each parameter arrived as SQL NULL rather than as a
    // text or number.
    if (c.command.ends_with("null, null, null, null")) {
      for (const Variant& v : received) EXPECT_EQ(v, kNull);
    }
  }
}

// The prefix's leading and inner blanks are kept as given, and end(" ") adds its tail after the
// last argument.
TEST(ProcedureCommand, PrefixBlanksAndTailKept) {
  Database db;
  db.replaceProcedure("SP_TESTE", "a", "SELECT 0 AS retorno;");
  db.clearTrace();
  Variant connection = db.variant(), dialect("SQLSERVER"), user(1), msg(kUntouched);
  Context ctx{connection, dialect, user};
  Procedure proc = kTeste;
  proc.prefix = " EXEC SP_TESTE   ";
  EXPECT_TRUE(callProcedure(ctx, msg, proc, {.arguments = [](Arguments& args) {
                              args.number(4);
                              args.end(" ");
                            }}));
  EXPECT_EQ(db.trace(), std::vector<std::string>{" EXEC SP_TESTE   4 "});
}

// Both option sets run the same call to success and read the row.
TEST(ProcedureCommand, ReadingAndWritingOptionSetsBothWork) {
  for (OptionSet options : {kReading, kWriting}) {
    Database db;
    Procedure proc = kTeste;
    proc.options = options;
    Outcome out = run(db, proc, answering("0"), 7);
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.valor, Variant(5));
    EXPECT_EQ(out.commands, std::vector<std::string>{kCommand});
  }
}

TEST(ProcedureCommand, OptionSetsAreTheTwoOfTheFamily) {
  // Reading: client, static, read-only; writing: client, the rest unspecified.
  const Opening reading{kCommand, adUseClient, adOpenStatic, adLockReadOnly, adCmdUnspecified};
  const Opening writing{kCommand, adUseClient, adOpenUnspecified, adLockUnspecified,
                        adCmdUnspecified};
  for (const auto& [options, expected] :
       {std::pair{kReading, reading}, std::pair{kWriting, writing}}) {
    Database db;
    Procedure proc = kTeste;
    proc.options = options;
    EXPECT_EQ(run(db, proc, answering("0"), 7).openings, std::vector<Opening>{expected});
  }
}

// What a command builder keeps beside the text is what a reader of the text takes from it, value
// types included: the embedded engine binds those values and does not read the text back.
TEST(ProcedureArguments, KeptValuesAreWhatTheCommandSays) {
  // Mixes integer, float and numeric-text values, including blanks, signs, exponents and values
  // past the 32-bit range, with empty and null values.
  const std::vector<Variant> numbers = {
      5,       std::int16_t{-3}, 2.5,          1e15, 1e-5, 3000000000.0, "12",      " 7 ",
      "12.50", "-1e3",           "2147483648", "0",  "+4", ".5",         Variant(), 0};
  const std::vector<Variant> texts = {"a'b", "", Variant(), kNull, 5, 2.5, "São Paulo", "null"};
  for (char separator : {'.', ','}) {
    SCOPED_TRACE(separator);
    DecimalSeparator guard(separator);
    std::string command = "EXEC SP_TESTE ";
    CallValues kept;
    // Given a CallValues, Arguments keeps each value beside the text it appends, so sameCall can
    // check that the text parses back to the same values.
    Arguments args(command, ", ", &kept);
    for (const Variant& v : numbers) args.number(v);
    // The separator may change between arguments; known() stays true as long as each one is a
    // comma with optional blanks.
    args.separator(",  ");
    for (const Variant& v : texts) args.text(v);
    args.decimal("1,5");
    args.end(" ");
    ASSERT_TRUE(args.known());
    ASSERT_EQ(kept.size(), numbers.size() + texts.size() + 1);
    EXPECT_TRUE(drivers::sameCall(command, {"SP_TESTE", kept})) << command;
  }
}

// known() holds only for a comma separator with optional blanks and an end that is blank or empty;
// a blank, semicolon or doubled comma separator, or an end holding text, makes it false.
TEST(ProcedureArguments, ACommandThatMayReadOtherwiseIsNotKnown) {
  struct Case {
    const char* separator;
    const char* end;
    bool known;
  } cases[] = {{", ", " ", true},  {",", "", true},    {" ", " ", false},
               {"; ", " ", false}, {",,", " ", false}, {", ", " x", false}};
  for (const Case& c : cases) {
    std::string command = "EXEC SP_TESTE ";
    CallValues kept;
    Arguments args(command, c.separator, &kept);
    args.number(1).number(2);
    args.end(c.end);
    EXPECT_EQ(args.known(), c.known) << c.separator << "|" << c.end;
  }
  std::string command = "EXEC SP_TESTE ";
  // Without a CallValues nothing is kept, so known() is false even for an ordinary separator.
  EXPECT_FALSE(Arguments(command, ", ").known());  // nothing kept
}

}  // namespace
}  // namespace nfpa
