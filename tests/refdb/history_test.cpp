// The history `nfpa init --history N` writes: N declarations whole and consistent, beside the
// demo data, which stays as it was, spread as history.sql says.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/errors.h"
#include "refdb/refdb.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::Database;

// The largest id of the demo data in the tables the history adds to.
const std::map<std::string, std::int64_t> kDemoLargestId = {
    {"PESSOA", 4},
    {"ENDERECO_PESSOA", 5},
    {"NAVIO", 1},
    {"VIAGEM_NAVIO", 1},
    {"CONTAINER", 2},
    {"PROPOSTA_COMERCIAL", 7},
    {"PROPOSTA_DESTINATARIO", 3},
    {"BOOKING", 15},
    {"BOOKING_PORTO_FINAL", 15},
    {"ORDEM_SERVICO", 1},
    {"SOLICIT_EMBARQUE_CONTAINER", 2},
    {"AGENDAMENTO_FRAC", 2},
    {"DOCTO_TRANSPORTE", 5},
    {"DOCTO_TRANSP_SOLICIT_CONTAINER", 4},
    {"AGEND_FRAC_DOCTO_TRANSP", 1},
    {"NOTA_FISCAL", 5},
    {"ITEM_NOTA_FISCAL", 6},
    {"NOTA_FISCAL_EDI", 2},
};

std::int64_t count(Database& db, const std::string& sql) {
  const drivers::ResultSet rows = db.query(sql);
  return rows.rows.at(0).at(0).type() == VarType::Int32 ? rows.rows[0][0].int32()
                                                        : std::stoll(rows.rows[0][0].str());
}

// The rows of every table up to its largest id of the demo data, as text.
std::string demoRows(Database& db) {
  std::string out;
  for (const std::string& table : db.tables()) {
    if (table == "LOG_MSG") continue;
    for (const auto& row :
         db.query("SELECT * FROM " + table + " WHERE rowid <= " +
                  std::to_string(kDemoLargestId.contains(table) ? kDemoLargestId.at(table)
                                                                : 1000000000))
             .rows) {
      out += table;
      for (const Variant& v : row) out += "|" + (v.isNull() ? std::string("null") : toText(v));
      out += '\n';
    }
  }
  return out;
}

// Declarations j of 0 .. n-1 that the history deletes at its end.
std::int64_t deleted(std::int64_t n) {
  std::int64_t d = 0;
  for (std::int64_t j = 0; j < n; ++j) d += j % 101 == 55 && j % 10 != 0;
  return d;
}

TEST(History, WritesTheDeclarationsWholeBesideTheDemoData) {
  Database db;
  const std::string demoBefore = demoRows(db);
  constexpr std::int64_t kDeclarations = 10000;
  refdb::loadHistory(db.connection(), kDeclarations);

  // Every row refers to rows that exist.
  EXPECT_TRUE(db.query("PRAGMA foreign_key_check").rows.empty());
  // One invoice per declaration that was not deleted, on a document of its own, each reached
  // through a request or a scheduling, with its goods items.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM NOTA_FISCAL WHERE NOTA_FISCAL_ID > 5"),
            kDeclarations - deleted(kDeclarations));
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) FROM NOTA_FISCAL f WHERE f.NOTA_FISCAL_ID > 5 AND "
                  "(SELECT COUNT(*) FROM NOTA_FISCAL g "
                  "WHERE g.DOCTO_TRANSPORTE_ID = f.DOCTO_TRANSPORTE_ID) <> 1"),
            0);
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) FROM DOCTO_TRANSPORTE d WHERE d.DOCTO_TRANSPORTE_ID > 5 "
                  "AND NOT EXISTS (SELECT 1 FROM DOCTO_TRANSP_SOLICIT_CONTAINER l "
                  "WHERE l.DOCTO_TRANSPORTE_ID = d.DOCTO_TRANSPORTE_ID) "
                  "AND NOT EXISTS (SELECT 1 FROM AGEND_FRAC_DOCTO_TRANSP a "
                  "WHERE a.DOCTO_TRANSPORTE_ID = d.DOCTO_TRANSPORTE_ID)"),
            0);
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) FROM NOTA_FISCAL f WHERE f.NOTA_FISCAL_ID > 5 AND "
                  "(SELECT COUNT(*) FROM ITEM_NOTA_FISCAL i WHERE i.NOTA_FISCAL_ID = "
                  "f.NOTA_FISCAL_ID AND i.TIPO_ITEM = 'M') <> 2"),
            0);
  // The demo's shipper 1 sends the most; its pending EDI invoices stay the demo's two, and the
  // history leaves at most 50 of its own pending.
  EXPECT_EQ(count(db,
                  "SELECT END_REMETENTE_ID FROM DOCTO_TRANSPORTE GROUP BY END_REMETENTE_ID "
                  "ORDER BY COUNT(*) DESC LIMIT 1"),
            1);
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) FROM NOTA_FISCAL_EDI "
                  "WHERE REMETENTE_ID = 1 AND NOTA_FISCAL_ID IS NULL"),
            2);
  EXPECT_LE(count(db, "SELECT COUNT(*) FROM NOTA_FISCAL_EDI WHERE NOTA_FISCAL_ID IS NULL"), 52);
  // Containers come back on later voyages, never twice on one.
  EXPECT_GT(count(db,
                  "SELECT MAX(n) FROM (SELECT COUNT(*) AS n FROM SOLICIT_EMBARQUE_CONTAINER "
                  "GROUP BY CONTAINER_ID)"),
            1);
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) FROM (SELECT 1 FROM SOLICIT_EMBARQUE_CONTAINER "
                  "GROUP BY CONTAINER_ID, VIAGEM_NAVIO_ID HAVING COUNT(*) > 1)"),
            0);

  // The demo's rows are as they were: the history only adds (and deletes its own).
  EXPECT_EQ(demoRows(db), demoBefore);
}

// The history is written whole or not at all: a container number taken already stops it half
// way, after the parties, ships and voyages, and the database is as it was.
TEST(History, AFailureHalfWayLeavesTheDatabaseAsItWas) {
  Database db;
  db.exec("INSERT INTO CONTAINER (NUM_CONTAINER) VALUES ('HSTU1000007')");
  const std::string before = db.contents();
  const std::string counts = db.rowCounts();
  EXPECT_THROW(refdb::loadHistory(db.connection(), 1000), Error);
  EXPECT_EQ(db.contents(), before);
  EXPECT_EQ(db.rowCounts(), counts);
}

TEST(History, RefusesASizeOutOfRange) {
  Database db;
  for (std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, refdb::kMaxHistory + 1})
    EXPECT_THROW(refdb::loadHistory(db.connection(), n), Error) << n;
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM NOTA_FISCAL"), 5);
}

}  // namespace
}  // namespace nfpa
