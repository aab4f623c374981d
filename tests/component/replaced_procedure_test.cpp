// A public method against a procedure whose body is replaced between its calls, by the caller's
// own connection and by another one: every call runs the body the database holds at that moment,
// though each connection keeps the procedures it has read.
#include <gtest/gtest.h>

#include <string>

#include "ado/ado.h"
#include "component/nfpa.h"
#include "platform/text.h"
#include "refdb/refdb.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

constexpr const char* kProcedure = "SP_512_CON_EMB_DEST_PA";

struct ListCall {
  Variant result;
  Variant pairs;
  Variant msg;
};

ListCall callList(test::Database& db) {
  NFPA component;
  Variant user(7), dialect("SQLSERVER"), request(1), scheduling;
  ListCall call{Variant(), Variant("before"), Variant()};
  call.result = component.gConsulta_Lista_Emb_Dest_PA(user, dialect, db.variant(), request,
                                                      scheduling, call.pairs, call.msg);
  return call;
}

TEST(ReplacedProcedure, EveryCallRunsTheBodyTheDatabaseHoldsThen) {
  test::Database db;
  ListCall first = callList(db);
  ASSERT_EQ(first.result, Variant(std::int16_t{0}));
  EXPECT_EQ(first.pairs.array().ubound(2), 1);  // the demo request's two pairs

  // Another connection to the same database, as a second front end would hold.
  Connection other(db.connectionString());
  other.Open();
  refdb::replaceBody(other, kProcedure,
                     "SELECT 'outro' AS a, CAST(:solicit_embarque_container_id AS INTEGER) AS b");
  ListCall second = callList(db);
  ASSERT_EQ(second.result, Variant(std::int16_t{0}));
  EXPECT_EQ(second.pairs.array().ubound(1), 1);
  EXPECT_EQ(second.pairs.array().ubound(2), 0);
  EXPECT_EQ(second.pairs.array()(0, 0), Variant("outro"));
  EXPECT_EQ(second.pairs.array()(1, 0), Variant(1));

  // The caller's own connection.
  db.replaceBody(kProcedure, "SELECT 'meu' AS a");
  ListCall third = callList(db);
  ASSERT_EQ(third.result, Variant(std::int16_t{0}));
  EXPECT_EQ(third.pairs.array()(0, 0), Variant("meu"));

  // A failing body from the other connection: the method fails, and runs again once fixed.
  refdb::replaceBody(other, kProcedure, "SELECT * FROM NO_SUCH_TABLE");
  ListCall fourth = callList(db);
  EXPECT_EQ(fourth.result, Variant(std::int16_t{10}));
  EXPECT_EQ(fourth.pairs, Variant("before"));
  db.replaceBody(kProcedure, "SELECT 'de novo' AS a");
  ListCall fifth = callList(db);
  ASSERT_EQ(fifth.result, Variant(std::int16_t{0}));
  EXPECT_EQ(fifth.pairs.array()(0, 0), Variant("de novo"));
}

}  // namespace
}  // namespace nfpa
