// The shipper/recipient pairs of a request (gConsulta_Lista_Emb_Dest_PA).
#include <gtest/gtest.h>

#include "component/nfpa.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

constexpr const char* kFailure =
    "Problema na Consulta da lista de Remetente/Destinatario da Nota Fiscal PA. Contacte o "
    "Administrador do Sistema.";

// Builds a fresh NFPA for each call and passes the dialect "SQLSERVER" and scheduling 5. pairs and
// msg are out-values, so callers inspect them afterwards. The user defaults to 7, which the error
// test treats as an ordinary user, as opposed to user one.
Variant callList(test::Database& db, Variant request, Variant& pairs, Variant& msg,
                 Variant user = Variant(7)) {
  NFPA component;
  Variant dialect("SQLSERVER"), scheduling(5);
  // User id first, connection third: that order is part of the interface.
  return component.gConsulta_Lista_Emb_Dest_PA(user, dialect, db.variant(), request, scheduling,
                                               pairs, msg);
}

// Of the eleven procedure parameters, only the first carries the request, and scheduling 5 never
// appears. Both 0 and "" are sent as null. "007" is written as it stands, unquoted and with its
// leading zeros kept.
TEST(PairList, CommandCarriesOnlyTheRequest) {
  struct Case {
    Variant request;
    std::string command;
  } cases[] = {
      {Variant(4711),
       "EXECUTE SP_512_CON_EMB_DEST_PA 4711, null, null, null, null, null, null, null, null, "
       "null, null"},
      {Variant(0),
       "EXECUTE SP_512_CON_EMB_DEST_PA null, null, null, null, null, null, null, null, null, "
       "null, null"},
      {Variant(""),
       "EXECUTE SP_512_CON_EMB_DEST_PA null, null, null, null, null, null, null, null, null, "
       "null, null"},
      {Variant("007"),
       "EXECUTE SP_512_CON_EMB_DEST_PA 007, null, null, null, null, null, null, null, null, "
       "null, null"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh database, so the trace holds exactly the one command of this call.
    test::Database db;
    Variant pairs, msg;
    EXPECT_EQ(callList(db, c.request, pairs, msg), Variant(std::int16_t{0}));
    EXPECT_EQ(db.trace(), std::vector<std::string>{c.command});
  }
}

TEST(PairList, DemoRequestGivesItsTwoPairsAsTheProcedureOrdersThem) {
  test::Database db;
  // msg starts as "kept" to show that a successful call does not write the message.
  Variant pairs, msg("kept");
  ASSERT_EQ(callList(db, Variant(1), pairs, msg), Variant(std::int16_t{0}));
  ASSERT_TRUE(pairs.isArray());
  const SafeArray& a = pairs.array();
  auto answer =
      db.query("SELECT 1 FROM STORED_PROCEDURES WHERE NAME = 'SP_512_CON_EMB_DEST_PA'");  // exists
  ASSERT_EQ(answer.rows.size(), 1u);
  // Both dimensions are zero-based: the first indexes columns, the second rows. A row bound of 1
  // means demo request 1 answered two rows, and a column bound of at least 23 means 24 or more
  // columns.
  EXPECT_EQ(a.lbound(1), 0);
  EXPECT_EQ(a.lbound(2), 0);
  EXPECT_EQ(a.ubound(2), 1);
  EXPECT_GE(a.ubound(1), 23);
  EXPECT_EQ(msg, Variant("kept"));
}

TEST(PairList, ArrayIsIndexedColumnThenRow) {
  test::Database db;
  // Three rows of twenty-four columns; cell value = column * 10 + row.
  std::string select = "SELECT ";
  // Column c of row r holds c * 10 + r. For example, column 23 of row 2 is 232 and column 5 of row
  // 1 is 51, so reading a(23, 2) also proves that the column index comes first.
  for (int c = 0; c < 24; ++c)
    select += (c ? ", " : "") + std::to_string(c * 10) + " + r AS c" + std::to_string(c);
  db.replaceBody("SP_512_CON_EMB_DEST_PA",
                 "WITH RECURSIVE rows_(r) AS (SELECT 0 UNION ALL SELECT r + 1 FROM rows_ WHERE "
                 "r < 2) " +
                     select + " FROM rows_ ORDER BY r;");
  Variant pairs, msg;
  ASSERT_EQ(callList(db, Variant(1), pairs, msg), Variant(std::int16_t{0}));
  const SafeArray& a = pairs.array();
  ASSERT_EQ(a.ubound(1), 23);
  ASSERT_EQ(a.ubound(2), 2);
  EXPECT_EQ(a(23, 2), Variant(232));
  EXPECT_EQ(a(5, 1), Variant(51));
}

TEST(PairList, ValuesStayAsTheDatabaseGivesThem) {
  test::Database db;
  // NULL stays a null Variant here and 2.5 stays a double. This list copies cells without the
  // empty-text or zero conversion that the shipper query applies.
  db.replaceBody("SP_512_CON_EMB_DEST_PA", "SELECT NULL AS a, 2.5 AS b, 'x' AS c;");
  Variant pairs, msg;
  ASSERT_EQ(callList(db, Variant(1), pairs, msg), Variant(std::int16_t{0}));
  EXPECT_TRUE(pairs.array()(0, 0).isNull());
  EXPECT_EQ(pairs.array()(1, 0), Variant(2.5));
}

TEST(PairList, NoRowLeavesTheCallersArray) {
  test::Database db;
  // The caller's array carries its own value, so any overwrite by the call would show in the
  // comparison below.
  SafeArray mine({{1, 2}});
  mine(1) = Variant("mine");
  Variant pairs(mine), msg("untouched");
  // Request 424242 answers no row, yet the call still returns 0 and leaves both out-values exactly
  // as they were passed.
  EXPECT_EQ(callList(db, Variant(424242), pairs, msg), Variant(std::int16_t{0}));
  EXPECT_EQ(pairs, Variant(mine));
  EXPECT_EQ(msg, Variant("untouched"));
}

TEST(PairList, DatabaseErrorIsTrappedLoggedAndShownToUserOne) {
  // The user is given both as a number and as the text "1". Only the text "1" counts as user one
  // here, and that user gets the detailed message.
  for (Variant user : {Variant(7), Variant("1")}) {
    test::Database db;
    db.replaceBody("SP_512_CON_EMB_DEST_PA", "SELECT * FROM NO_SUCH_TABLE;");
    Variant pairs("before"), msg;
    // The missing table makes the call return 10 and leaves the pairs as they were before the
    // call.
    EXPECT_EQ(callList(db, Variant(1), pairs, msg, user), Variant(std::int16_t{10}));
    EXPECT_EQ(pairs, Variant("before"));
    const std::string text = toText(msg);
    const std::string command =
        "EXECUTE SP_512_CON_EMB_DEST_PA 1, null, null, null, null, null, null, null, null, "
        "null, null";
    if (user == Variant("1")) {
      // The detailed text is the failure message, then the routine name, then the driver's error
      // inside parentheses, and finally the command that was run.
      EXPECT_TRUE(
          text.starts_with(std::string(kFailure) + " - k512NFPA.mConsulta_Lista_Emb_Dest_PA -("));
      EXPECT_NE(text.find(db.noSuchTable("NO_SUCH_TABLE")), std::string::npos) << text;
      EXPECT_TRUE(
          text.ends_with(" : "
                         " No Nº 2)" +
                         command))
          << text;
    } else {
      EXPECT_EQ(text, kFailure);
    }
    // Every failure writes exactly one log row, whichever user made the call.
    EXPECT_EQ(db.logRows().rows.size(), 1u);
  }
}

}  // namespace
}  // namespace nfpa
