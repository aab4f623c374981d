// The system parameter lookups and the booking's final-port flag against the reference
// database with its demo data.
#include "db/parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/literals.h"
#include "db/trap.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::Database;

const Variant kNull = Variant::null();
constexpr const char* kUntouched = "mensagem anterior";

// Bundles one call's arguments. The constructor clears the trace so that setup statements run
// before it never show up in trace checks.
struct Call {
  explicit Call(Database& db, Variant user = 7) : connection(db.variant()), user(user) {
    db.clearTrace();
  }
  Variant connection;
  Variant dialect{"SQLSERVER"};
  Variant user;
  // Starts as kUntouched so that successful calls can be checked for leaving the message alone.
  Variant msg{kUntouched};
  // Declared after connection, dialect and user, so those members are already initialised when ctx
  // is built from them.
  Context ctx{connection, dialect, user};
};

// MSG01..MSG05 of the only log row joined; "" when there is none.
std::string loggedText(Database& db) {
  auto rows = db.logRows().rows;
  // Any count other than one gives a marker string that none of the expected prefixes match.
  if (rows.size() != 1) return rows.empty() ? "" : "more than one log row";
  return Database::loggedText(rows[0]);
}

// ---- mConsulta_TAB_PARAMETRO_SISTEMA ---------------------------------------------------------

const std::string kConsultaSelect =
    "SELECT TAB_PARAMETRO_SISTEMA.parametro  From TAB_PARAMETRO_SISTEMA Where "
    "TAB_PARAMETRO_SISTEMA.TAB_PARAMETRO_SISTEMA_ID = ";

// The id is written as its number, so text "3076" gives 3076 and 0 gives null, which matches no
// row. A missing row or a NULL PARAMETRO yields an empty Text value. In every case the message
// stays untouched, exactly one SELECT is sent and nothing is logged.
TEST(ParameterConsulta, Table) {
  struct Case {
    const char* name;
    std::string setUp;  // SQL run first, or ""
    Variant id;
    std::string literal;  // of the id in the statement
    Variant value;
  };
  const std::vector<Case> cases = {
      {"SwitchHoldingS", "", 2112, "2112", "S"},
      {"TextId", "", "3076", "3076", "10"},
      {"NullParametro",
       "UPDATE TAB_PARAMETRO_SISTEMA SET PARAMETRO = NULL WHERE TAB_PARAMETRO_SISTEMA_ID = 2112",
       2112, "2112", ""},
      {"MissingRow", "", 9999, "9999", ""},
      {"IdZero", "", 0, "null", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    if (!c.setUp.empty()) db.exec(c.setUp);
    Call call(db, 1);
    Variant value("valor anterior");
    EXPECT_TRUE(mNFPA::mConsulta_TAB_PARAMETRO_SISTEMA(c.id, call.ctx, value, call.msg));
    EXPECT_EQ(value.type(), VarType::Text);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(call.msg, Variant(kUntouched));
    EXPECT_EQ(db.trace(), std::vector<std::string>{kConsultaSelect + c.literal});
    EXPECT_TRUE(db.logRows().rows.empty());
  }
}

TEST(ParameterConsulta, ErrorGoesToTheTrap) {
  const std::string failure =
      "Problema na Consulta do Parametro. Contacte o Administrador do Sistema.";
  // The user decides how much of the engine error reaches msg; isUserOne picks the detailed form.
  for (const Variant& user : {Variant(7), Variant(1)}) {
    SCOPED_TRACE(isUserOne(user));
    Database db;
    db.exec("DROP TABLE TAB_PARAMETRO_SISTEMA");
    Call call(db, user);
    Variant value("valor anterior");
    EXPECT_FALSE(mNFPA::mConsulta_TAB_PARAMETRO_SISTEMA(2112, call.ctx, value, call.msg));
    // On failure the receiving value keeps what it held.
    EXPECT_EQ(value, Variant("valor anterior"));
    const std::string msg = toText(call.msg);
    // User one gets the fixed text, the routine name, and the engine error in parentheses. Any
    // other user gets only the fixed text.
    if (isUserOne(user)) {
      EXPECT_TRUE(msg.starts_with(failure + " - k512NFPA.mConsulta_TAB_PARAMETRO_SISTEMA -(" +
                                  "no such table: TAB_PARAMETRO_SISTEMA"))
          << msg;
      EXPECT_TRUE(msg.ends_with(")")) << msg;
    } else {
      EXPECT_EQ(msg, failure);
    }
    // The log row has the engine error without the opening parenthesis that msg shows, as the log
    // writer's filter drops parentheses.
    EXPECT_TRUE(loggedText(db).starts_with(
        failure + " - k512NFPA.mConsulta_TAB_PARAMETRO_SISTEMA -no such table"))
        << loggedText(db);
  }
}

// Text that is not a number makes the call fail before its SELECT. The only statement sent is the
// log insert recording that failure.
TEST(ParameterConsulta, IdThatIsNotANumberNeverReachesTheDatabase) {
  Database db;
  Call call(db, 1);
  Variant value("valor anterior");
  EXPECT_FALSE(mNFPA::mConsulta_TAB_PARAMETRO_SISTEMA("2112 OR 1 = 1", call.ctx, value, call.msg));
  ASSERT_EQ(db.trace().size(), 1u);
  EXPECT_TRUE(db.trace()[0].starts_with("INSERT INTO LOG_MSG ")) << db.trace()[0];
  EXPECT_EQ(value, Variant("valor anterior"));
}

// ---- mBusca_Tab_Parametro_Sistema ------------------------------------------------------------

const std::string kBuscaSelect =
    " Select Parametro  From Tab_Parametro_Sistema  WHERE Tab_Parametro_Sistema_ID =  ";
const std::string kBuscaMessage =
    "Acesso aos dados dos parâmetros do sistema não disponível. Favor tentar mais tarde.";

// The result takes the type of the receiving variable: whole number, Int16 and double get the
// number, while text and untyped variables get the text. Id 0 becomes " null " and matches
// nothing, and a missing row likewise leaves the variable as it was.
TEST(ParameterBusca, Table) {
  struct Case {
    const char* name;
    std::string setUp;
    Variant id;
    std::string tail;  // the statement after "=  "
    Variant given;     // the receiving variable before the call
    Variant result;    // and after it
  };
  const std::vector<Case> cases = {
      {"WholeNumberVariableGetsTheNumber", "", 3076, "  3076 ", 0, 10},
      {"Int16VariableGetsTheNumber", "", 3076, "  3076 ", std::int16_t{1}, std::int16_t{10}},
      {"DoubleVariableGetsTheNumber", "", 3076, "  3076 ", 0.0, 10.0},
      {"TextVariableGetsTheText", "", 3076, "  3076 ", "", "10"},
      {"UntypedVariableGetsTheText", "", 2112, "  2112 ", Variant(), "S"},
      {"IdZeroLeavesTheVariable", "", 0, " null ", "anterior", "anterior"},
      {"MissingRowLeavesTheVariable", "", 777, "  777 ", 5, 5},
      {"NullParametroIntoText",
       "UPDATE TAB_PARAMETRO_SISTEMA SET PARAMETRO = NULL WHERE TAB_PARAMETRO_SISTEMA_ID = 2112",
       2112, "  2112 ", "anterior", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    if (!c.setUp.empty()) db.exec(c.setUp);
    Call call(db, 1);
    Variant value = c.given;
    EXPECT_TRUE(mNFPA::mBusca_Tab_Parametro_Sistema(call.ctx, c.id, value, call.msg))
        << toText(call.msg);
    EXPECT_EQ(value.type(), c.result.type()) << typeName(value.type());
    EXPECT_EQ(value, c.result);
    EXPECT_EQ(call.msg, Variant(kUntouched));
    EXPECT_EQ(db.trace(), std::vector<std::string>{kBuscaSelect + c.tail});
  }
}

TEST(ParameterBusca, StatementEndings) {
  // kBuscaSelect already ends in "=  ", so a number adds two more blanks and null adds one. That
  // gives four blanks before 3076 and three before null.
  for (auto [id, ending] : {std::pair<int, const char*>{3076, "=    3076 "}, {0, "=   null "}}) {
    Database db;
    Call call(db);
    Variant value;
    EXPECT_TRUE(mNFPA::mBusca_Tab_Parametro_Sistema(call.ctx, id, value, call.msg));
    ASSERT_EQ(db.trace().size(), 1u);
    EXPECT_TRUE(db.trace()[0].ends_with(ending)) << "[" << db.trace()[0] << "]";
  }
}

// 'abc' cannot go into a whole-number variable, so the call fails with the type-mismatch error 13.
TEST(ParameterBusca, TextThatIsNotANumberIntoAWholeNumberVariable) {
  const std::string statement = kBuscaSelect + "  3076 ";
  const std::string detailStart =
      " LOTOperMIRA.mBusca_Tab_Parametro_Sistema ( Tipos incompatíveis : 13)   No Nº ";
  // Text "1" counts as user one just as the number 1 does.
  for (const Variant& user : {Variant(7), Variant(1), Variant("1")}) {
    SCOPED_TRACE(toText(user));
    Database db;
    db.exec(
        "UPDATE TAB_PARAMETRO_SISTEMA SET PARAMETRO = 'abc' WHERE TAB_PARAMETRO_SISTEMA_ID "
        "= 3076");
    Call call(db, user);
    Variant value(0);
    EXPECT_FALSE(mNFPA::mBusca_Tab_Parametro_Sistema(call.ctx, 3076, value, call.msg));
    EXPECT_EQ(value, Variant(0));
    const std::string msg = toText(call.msg);
    if (isUserOne(user)) {
      EXPECT_TRUE(msg.starts_with(kBuscaMessage + detailStart)) << msg;
      // The detailed message ends with the statement that was run.
      EXPECT_TRUE(msg.ends_with(" Strsq: " + statement)) << msg;
    } else {
      EXPECT_EQ(msg, kBuscaMessage);
    }
    const std::string logged = loggedText(db);
    // The logged form is the same as msg but without parentheses around the error, because the log
    // filter removes them.
    EXPECT_TRUE(logged.starts_with(kBuscaMessage +
                                   " LOTOperMIRA.mBusca_Tab_Parametro_Sistema  Tipos "
                                   "incompatíveis : 13   No Nº "))
        << logged;
    EXPECT_TRUE(logged.ends_with(" Strsq: " + statement)) << logged;
  }
}

// A database error takes the same path. With user one, msg carries the engine error in parentheses
// and ends with the statement.
TEST(ParameterBusca, DatabaseErrorGoesToItsTrap) {
  Database db;
  db.exec("DROP TABLE TAB_PARAMETRO_SISTEMA");
  Call call(db, 1);
  Variant value("anterior");
  EXPECT_FALSE(mNFPA::mBusca_Tab_Parametro_Sistema(call.ctx, 3076, value, call.msg));
  EXPECT_EQ(value, Variant("anterior"));
  const std::string msg = toText(call.msg);
  EXPECT_TRUE(
      msg.starts_with(kBuscaMessage + " LOTOperMIRA.mBusca_Tab_Parametro_Sistema ( no such table"))
      << msg;
  EXPECT_TRUE(msg.ends_with(" Strsq: " + kBuscaSelect + "  3076 ")) << msg;
  EXPECT_FALSE(loggedText(db).empty());
}

// ---- mBusca_PORTO_FINAL ----------------------------------------------------------------------

TEST(ParameterPortoFinal, Table) {
  // Booking and user are sent as numbers, with zero sent as null. A booking without a row,
  // including booking null, gives "N" and a NULL FLAG_PORTO gives an empty flag, while a null user
  // still gives "S".
  struct Case {
    const char* name;
    std::string setUp;
    Variant booking;
    Variant user;
    std::string command;
    Variant flag;
  };
  const std::string setS = "UPDATE BOOKING_PORTO_FINAL SET FLAG_PORTO = 'S' WHERE BOOKING_ID = 1";
  const std::string setNull =
      "UPDATE BOOKING_PORTO_FINAL SET FLAG_PORTO = NULL WHERE BOOKING_ID = 1";
  const std::vector<Case> cases = {
      {"DemoBooking", "", 1, 7, " EXECUTE SP_512_BUSCA_FLAG_PTO_FINAL_PA 1, 7", "N"},
      {"BookingFlaggedS", setS, 1, 7, " EXECUTE SP_512_BUSCA_FLAG_PTO_FINAL_PA 1, 7", "S"},
      {"BookingWithoutRow", setS, 2, 7, " EXECUTE SP_512_BUSCA_FLAG_PTO_FINAL_PA 2, 7", "N"},
      {"NullFlag", setNull, 1, 7, " EXECUTE SP_512_BUSCA_FLAG_PTO_FINAL_PA 1, 7", ""},
      {"UserZeroSentAsNull", setS, 1, 0, " EXECUTE SP_512_BUSCA_FLAG_PTO_FINAL_PA 1, null", "S"},
      {"BookingZeroSentAsNull", setS, 0, 1, " EXECUTE SP_512_BUSCA_FLAG_PTO_FINAL_PA null, 1", "N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    if (!c.setUp.empty()) db.exec(c.setUp);
    Call call(db, c.user);
    Variant flag("anterior");
    EXPECT_TRUE(mNFPA::mBusca_PORTO_FINAL(c.booking, call.ctx, flag, call.msg)) << toText(call.msg);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(call.msg, Variant(kUntouched));
    EXPECT_EQ(db.trace(), std::vector<std::string>{c.command});
  }
}

TEST(ParameterPortoFinal, ErrorGoesToTheTrapWithTheCommandText) {
  const std::string failure = "Problema na Consulta do Porto. Contacte o Administrador do Sistema.";
  for (const Variant& user : {Variant(7), Variant(1)}) {
    SCOPED_TRACE(isUserOne(user));
    const std::string command = " EXECUTE SP_512_BUSCA_FLAG_PTO_FINAL_PA 1, " + toText(user);
    Database db;
    // Keeps the procedure but points its body at a table that does not exist, so the EXECUTE fails
    // inside the engine.
    db.replaceBody("SP_512_BUSCA_FLAG_PTO_FINAL_PA",
                   "SELECT FLAG_PORTO FROM TABELA_INEXISTENTE WHERE BOOKING_ID = :booking_id;");
    Call call(db, user);
    Variant flag("anterior");
    EXPECT_FALSE(mNFPA::mBusca_PORTO_FINAL(1, call.ctx, flag, call.msg));
    EXPECT_EQ(flag, Variant("anterior"));
    ASSERT_FALSE(db.trace().empty());
    // The EXECUTE is the first statement sent; the log insert comes after it.
    EXPECT_EQ(db.trace().front(), command);
    const std::string msg = toText(call.msg);
    if (isUserOne(user)) {
      EXPECT_TRUE(msg.starts_with(failure + " - k512NFPA.mBusca_PORTO_FINAL -(")) << msg;
      EXPECT_NE(msg.find("no such table: TABELA_INEXISTENTE"), std::string::npos) << msg;
      // For user one the command text follows the closing parenthesis of the engine error, and the
      // log row also ends with it.
      EXPECT_TRUE(msg.ends_with(")" + command)) << msg;
    } else {
      EXPECT_EQ(msg, failure);
    }
    const std::string logged = loggedText(db);
    EXPECT_TRUE(logged.starts_with(failure + " - k512NFPA.mBusca_PORTO_FINAL -")) << logged;
    EXPECT_TRUE(logged.ends_with(command)) << logged;
  }
}

}  // namespace
}  // namespace nfpa
