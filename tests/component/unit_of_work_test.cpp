// A call inside a transaction its caller holds, and a reading call while another connection
// writes: the caller's work stays the caller's, and a reading call sees one snapshot.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "checkdigit/check_digit.h"
#include "platform/errors.h"
#include "support/declaration.h"
#include "support/fixture.h"
#include "support/method_call.h"

namespace nfpa {
namespace {

using testing::Database;
using testing::MethodCall;

using testing::countOf;

// A registration of three invoices in container MSCU1234566 on demo booking 1.
MethodCall registration(Database& db) {
  MethodCall call("gGrava_NF_PA", db);
  for (auto& [name, value] : sample::declaration("MSCU1234566", sample::invoices(3, "NF-U")))
    call[name] = std::move(value);
  return call;
}

class UnitOfWork : public ::testing::Test {
 protected:
  void SetUp() override { checkdigit::registerClass(); }
  testing::DecimalSeparator comma_{','};  // the sample's decimals carry a comma
};

// A call that fails inside the caller's transaction takes back its own writes only: the
// caller's update is still there for the caller to commit.
TEST_F(UnitOfWork, AFailingCallInsideTheCallersTransactionLeavesTheCallersWork) {
  Database db;
  db.replaceBody("SP_512_ATU_STATUS_NF_PA", "SELECT * FROM NO_SUCH_TABLE;");  // the last step
  const long invoices = countOf(db, "NOTA_FISCAL");
  db.connection().BeginTrans();
  db.exec("UPDATE PESSOA SET NOME = 'NOME DO CHAMADOR' WHERE PESSOA_ID = 3");
  MethodCall call = registration(db);
  EXPECT_EQ(call.run(), Variant(std::int16_t{10}));
  EXPECT_EQ(countOf(db, "NOTA_FISCAL"), invoices);
  EXPECT_EQ(countOf(db, "PESSOA WHERE NOME = 'NOME DO CHAMADOR'"), 1);
  db.connection().CommitTrans();
  EXPECT_EQ(countOf(db, "PESSOA WHERE NOME = 'NOME DO CHAMADOR'"), 1);
  EXPECT_EQ(countOf(db, "NOTA_FISCAL"), invoices);
  EXPECT_EQ(db.logRows().rows.size(), 1u);  // the cause, written in the caller's transaction
}

// A call that succeeds inside the caller's transaction is the caller's to keep or drop.
TEST_F(UnitOfWork, ASuccessfulCallInsideTheCallersTransactionGoesWithIt) {
  Database db;
  const std::string before = db.contents();
  db.connection().BeginTrans();
  MethodCall call = registration(db);
  ASSERT_EQ(call.run(), Variant(std::int16_t{0})) << toText(call["outvntMsg_Ret"]);
  EXPECT_EQ(countOf(db, "NOTA_FISCAL WHERE NUM_NOTA_FISCAL LIKE 'NF-U%'"), 3);
  db.connection().RollbackTrans();
  EXPECT_EQ(db.contents(), before);

  // Committed by the caller, it stays.
  db.connection().BeginTrans();
  MethodCall again = registration(db);
  ASSERT_EQ(again.run(), Variant(std::int16_t{0})) << toText(again["outvntMsg_Ret"]);
  db.connection().CommitTrans();
  EXPECT_EQ(countOf(db, "NOTA_FISCAL WHERE NUM_NOTA_FISCAL LIKE 'NF-U%'"), 3);
}

// Another connection changes an invoice while the read back runs, between its first and its
// later commands: the call answers the invoice as it was when the call began to read.
TEST_F(UnitOfWork, AReadingCallSeesOneSnapshot) {
  Database db;
  Connection other(db.connectionString());
  other.Open();
  int commands = 0;
  std::optional<drivers::TraceScope> tracing(std::in_place, [&](std::string_view) {
    if (++commands == 2)
      other.execute("UPDATE NOTA_FISCAL SET PESO_CARGA = 999 WHERE NOTA_FISCAL_ID = 1");
  });
  MethodCall read("gConsulta_NF_PA", db);
  read["INvntSolicit_Embarque_Container_ID"] = Variant(1);
  read["IOvntEmbarcador_id"] = Variant(1);
  read["IOvntEND_EMBARCADOR_ID"] = Variant(1);
  read["IOvntDestinatario_id"] = Variant(2);
  read["IOvntEND_DESTINATARIO_ID"] = Variant(2);
  const Variant result = read.run();
  tracing.reset();
  ASSERT_EQ(result, Variant(std::int16_t{0})) << toText(read["outvntMsg_Ret"]);
  ASSERT_GT(commands, 2);
  const SafeArray& m = read["OUTmtzNota_Fiscal"].array();
  EXPECT_EQ(m(0, 0), Variant(1));
  EXPECT_NE(toNumber(m(5, 0)), 999);
  EXPECT_EQ(
      toNumber(
          db.query("SELECT PESO_CARGA FROM NOTA_FISCAL WHERE NOTA_FISCAL_ID = 1").rows.at(0).at(0)),
      999);
}

// A connection string in place of a connection: the call opens one connection of its own for
// every command, so that one unit of work holds them all. A registration failing at its last
// step leaves nothing but its log row; one that succeeds stays.
TEST_F(UnitOfWork, AConnectionStringIsOneConnectionForTheWholeCall) {
  Database db;
  db.replaceBody("SP_512_ATU_STATUS_NF_PA", "SELECT * FROM NO_SUCH_TABLE;");  // the last step
  const std::string before = db.contents();
  MethodCall failing = registration(db);
  failing["invntConecta_db"] = Variant(db.connectionString());
  EXPECT_EQ(failing.run(), Variant(std::int16_t{10}));
  EXPECT_EQ(db.contents(), before);
  EXPECT_EQ(db.logRows().rows.size(), 1u);

  Database fresh;
  MethodCall succeeding = registration(fresh);
  succeeding["invntConecta_db"] = Variant(fresh.connectionString());
  ASSERT_EQ(succeeding.run(), Variant(std::int16_t{0})) << toText(succeeding["outvntMsg_Ret"]);
  EXPECT_EQ(countOf(fresh, "NOTA_FISCAL WHERE NUM_NOTA_FISCAL LIKE 'NF-U%'"), 3);
}

}  // namespace
}  // namespace nfpa
