// The reference database's procedures that delete the invoices of a registration in bulk, called
// through the engine on the demo data: listed recipients' transport documents with everything
// they hold, and every invoice of a request or scheduling. What they delete, what they release
// instead of deleting, what they refuse, with the foreign keys enforced and without.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "refdb/procedure_calls.h"
#include "refdb/registration_calls.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::Database;
using test::expectAccepted;
using test::expectRefused;
using test::kNoRequest;
using test::kNull;
using test::registrationRows;
using test::Rows;
using test::upperNames;
using test::writeCall;

const std::string kNoScheduling = "Agendamento não cadastrado.";
const std::string kNeitherRequestNorScheduling =
    "Informe a solicitação de embarque ou o agendamento.";
const std::string kRequestCtac =
    "CTAC já emitido para esta solicitação. Não é permitido excluir as Notas Fiscais.";

// Ids left in a table, in order.
std::vector<Variant> ids(Database& db, const std::string& column, const std::string& table) {
  std::vector<Variant> left;
  for (const auto& row : db.query("SELECT " + column + " FROM " + table + " ORDER BY 1").rows)
    left.push_back(row.at(0));
  return left;
}

// What is left of the registration after a deletion: the ids of each table it deletes from.
struct Left {
  std::vector<Variant> invoices, items, documents, requestLinks, schedulingLinks;
  bool operator==(const Left&) const = default;
};
void PrintTo(const Left& l, std::ostream* os) {
  for (const auto* list :
       {&l.invoices, &l.items, &l.documents, &l.requestLinks, &l.schedulingLinks}) {
    *os << "{";
    for (const Variant& v : *list) *os << " " << debugString(v);
    *os << " } ";
  }
}
Left left(Database& db) {
  return {ids(db, "NOTA_FISCAL_ID", "NOTA_FISCAL"),
          ids(db, "ITEM_NOTA_FISCAL_ID", "ITEM_NOTA_FISCAL"),
          ids(db, "DOCTO_TRANSPORTE_ID", "DOCTO_TRANSPORTE"),
          ids(db, "DOCTO_TRANSP_SOLICIT_CONTAINER_ID", "DOCTO_TRANSP_SOLICIT_CONTAINER"),
          ids(db, "AGEND_FRAC_DOCTO_TRANSP_ID", "AGEND_FRAC_DOCTO_TRANSP")};
}
// The demo's registration: invoices 1 to 5 under documents 1 to 5, items 1 to 6; documents 1
// to 3 on request 1 (links 1 to 3), 4 on request 2 (link 4), 5 on scheduling 1 (link 1).
const Left kDemo = {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5}, {1, 2, 3, 4}, {1}};

// Status, user and dates of the requests and schedulings: a deletion changes at most STATUS_NF.
Rows owners(Database& db) {
  return db
      .query(
          "SELECT 'S', SOLICIT_EMBARQUE_CONTAINER_ID, STATUS_NF, USUARIO_INTERNET_ID, "
          "DATA_ALTERACAO FROM SOLICIT_EMBARQUE_CONTAINER UNION ALL SELECT 'A', "
          "AGENDAMENTO_FRAC_ID, STATUS_NF, USUARIO_INTERNET_ID, DATA_ALTERACAO FROM "
          "AGENDAMENTO_FRAC ORDER BY 1, 2")
      .rows;
}

// Setups shared by both procedures.
// Document 6 (no invoices) on request 1, link 5.
const std::string kEmptyDocumentOnRequest1 =
    "INSERT INTO DOCTO_TRANSPORTE (DOCTO_TRANSPORTE_ID, BOOKING_ID, END_REMETENTE_ID, "
    "END_DESTINATARIO_ID) VALUES (6, 1, 1, 5); INSERT INTO DOCTO_TRANSP_SOLICIT_CONTAINER "
    "(DOCTO_TRANSP_SOLICIT_CONTAINER_ID, DOCTO_TRANSPORTE_ID, SOLICIT_EMBARQUE_CONTAINER_ID) "
    "VALUES (5, 6, 1)";
// Invoice 6 with item 7 as a second invoice of document 1, which is also on scheduling 2
// (link 2).
const std::string kDocument1Shared =
    "INSERT INTO NOTA_FISCAL (NOTA_FISCAL_ID, DOCTO_TRANSPORTE_ID, NUM_NOTA_FISCAL) VALUES (6, 1, "
    "'000126'); INSERT INTO ITEM_NOTA_FISCAL (ITEM_NOTA_FISCAL_ID, NOTA_FISCAL_ID) VALUES (7, 6); "
    "INSERT INTO AGEND_FRAC_DOCTO_TRANSP (AGEND_FRAC_DOCTO_TRANSP_ID, AGENDAMENTO_FRAC_ID, "
    "DOCTO_TRANSPORTE_ID) VALUES (2, 2, 1)";

// Rows that point at invoice 3 and document 3 (request 1) and at invoice 5 and document 5
// (scheduling 1): EDI invoice 1 was taken over into invoice 3 and EDI invoice 2 into invoice 5;
// invoice 6 under document 6 (request 2) was split from invoice 3, document 6 from document 3,
// invoice 7 under document 7 (no request) from invoice 5, document 7 from document 5.
const std::string kPointers =
    "UPDATE NOTA_FISCAL_EDI SET NOTA_FISCAL_ID = 3, DATA_TRANSFERENCIA = '2024-11-08 09:00:00' "
    "WHERE NOTA_FISCAL_EDI_ID = 1; UPDATE NOTA_FISCAL_EDI SET NOTA_FISCAL_ID = 5, "
    "DATA_TRANSFERENCIA = '2024-11-08 09:10:00' WHERE NOTA_FISCAL_EDI_ID = 2; "
    "INSERT INTO DOCTO_TRANSPORTE (DOCTO_TRANSPORTE_ID, END_REMETENTE_ID, END_DESTINATARIO_ID, "
    "DOCTO_TRANSP_PAI_ID) VALUES (6, 1, 3, 3), (7, 1, 3, 5); INSERT INTO "
    "DOCTO_TRANSP_SOLICIT_CONTAINER (DOCTO_TRANSPORTE_ID, SOLICIT_EMBARQUE_CONTAINER_ID) VALUES "
    "(6, 2); INSERT INTO NOTA_FISCAL (NOTA_FISCAL_ID, DOCTO_TRANSPORTE_ID, NOTA_FISCAL_PAI_ID) "
    "VALUES (6, 6, 3), (7, 7, 5)";

// What points at invoices 3 and 5 and documents 3 and 5 (see kPointers).
Rows pointers(Database& db) {
  return db
      .query(
          "SELECT 'E', NOTA_FISCAL_EDI_ID, NOTA_FISCAL_ID, DATA_TRANSFERENCIA FROM "
          "NOTA_FISCAL_EDI UNION ALL SELECT 'N', NOTA_FISCAL_ID, NOTA_FISCAL_PAI_ID, NULL FROM "
          "NOTA_FISCAL WHERE NOTA_FISCAL_ID > 5 UNION ALL SELECT 'D', DOCTO_TRANSPORTE_ID, "
          "DOCTO_TRANSP_PAI_ID, NULL FROM DOCTO_TRANSPORTE WHERE DOCTO_TRANSPORTE_ID > 5 ORDER BY "
          "1, 2")
      .rows;
}
const Rows kPointed = {{"D", 6, 3, kNull},
                       {"D", 7, 5, kNull},
                       {"E", 1, 3, "2024-11-08 09:00:00"},
                       {"E", 2, 5, "2024-11-08 09:10:00"},
                       {"N", 6, 3, kNull},
                       {"N", 7, 5, kNull}};

// ---- SP_512_EXC_NF_DEST_PA -------------------------------------------------------------------

// Arguments: request, scheduling, document ids, user.
const std::string kDeleteDocuments = "EXEC SP_512_EXC_NF_DEST_PA ";

TEST(RefdbDocumentsDelete, TheListedDocumentsGoWithTheirInvoicesItemsAndLinks) {
  struct Case {
    const char* what;
    std::string setup;
    std::string arguments;
    Left left;
  } cases[] = {
      {"one document of a request",
       "",
       "1, null, '2', 7",
       {{1, 3, 4, 5}, {1, 2, 6}, {1, 3, 4, 5}, {1, 3, 4}, {1}}},
      {"two documents, one of them listed twice, with empty elements",
       "",
       "1, null, ',3,,1,3,', 7",
       {{2, 4, 5}, {3, 4, 5, 6}, {2, 4, 5}, {2, 4}, {1}}},
      {"every document of a request",
       "",
       "1, null, '1,2,3', null",
       {{4, 5}, {6}, {4, 5}, {4}, {1}}},
      {"an id written with leading zeros",
       "",
       "1, null, '003', 7",
       {{1, 2, 4, 5}, {1, 2, 3, 4, 5, 6}, {1, 2, 4, 5}, {1, 2, 4}, {1}}},
      {"the document of a scheduling",
       "",
       "null, 1, '5', 7",
       {{1, 2, 3, 4}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}, {1, 2, 3, 4}, {}}},
      {"a request given wins over an unknown scheduling",
       "",
       "1, 99, '2', 7",
       {{1, 3, 4, 5}, {1, 2, 6}, {1, 3, 4, 5}, {1, 3, 4}, {1}}},
      {"a document with two invoices, also on a scheduling",
       kDocument1Shared,
       "1, null, '1', 7",
       {{2, 3, 4, 5}, {3, 4, 5, 6}, {2, 3, 4, 5}, {2, 3, 4}, {1}}},
      {"the same document deleted through the scheduling",
       kDocument1Shared,
       "null, 2, '1', 7",
       {{2, 3, 4, 5}, {3, 4, 5, 6}, {2, 3, 4, 5}, {2, 3, 4}, {1}}},
      {"a document without invoices", kEmptyDocumentOnRequest1, "1, null, '6', 7", kDemo},
  };
  for (bool foreignKeys : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (foreignKeys ? "" : ", foreign keys off"));
      Database db;
      if (!c.setup.empty()) db.exec(c.setup);
      if (!foreignKeys) db.exec("PRAGMA foreign_keys = OFF");
      const Rows before = owners(db);
      drivers::ResultSet answer = writeCall(db, kDeleteDocuments + c.arguments);
      EXPECT_EQ(upperNames(answer.columns),
                upperNames((std::vector<std::string>{"retorno", "Msg_Ret"})));
      expectAccepted(answer);
      EXPECT_EQ(left(db), c.left);
      // Requests and schedulings stay as they were: the status is refreshed by its own call.
      EXPECT_EQ(owners(db), before);
      EXPECT_EQ(db.query("PRAGMA foreign_key_check").rows, Rows{});
    }
}

TEST(RefdbDocumentsDelete, WhatPointsAtTheDeletedRowsIsReleased) {
  // Deleting document 3 releases what points at invoice 3 and document 3 only.
  Rows released = kPointed;
  released.at(0) = {"D", 6, kNull, kNull};
  released.at(2) = {"E", 1, kNull, kNull};
  released.at(4) = {"N", 6, kNull, kNull};
  for (bool foreignKeys : {true, false}) {
    SCOPED_TRACE(foreignKeys ? "foreign keys on" : "foreign keys off");
    Database db;
    db.exec(kPointers);
    ASSERT_EQ(pointers(db), kPointed);
    if (!foreignKeys) db.exec("PRAGMA foreign_keys = OFF");
    expectAccepted(writeCall(db, kDeleteDocuments + "1, null, '3', 7"));
    EXPECT_EQ(pointers(db), released);
    EXPECT_EQ(db.query("PRAGMA foreign_key_check").rows, Rows{});
  }
}

TEST(RefdbDocumentsDelete, RefusesBeforeDeletingAnything) {
  const std::string notOnRequest = " não pertence a esta solicitação de embarque.";
  const std::string noDocuments = "Informe os documentos de transporte a excluir.";
  struct Case {
    std::string setup;
    std::string arguments;
    std::string message;
  } cases[] = {
      {"", "null, null, '1', 7", kNeitherRequestNorScheduling},
      {"", "99, null, '1', 7", kNoRequest},
      {"", "99, 1, '5', 7", kNoRequest},
      {"", "null, 99, '5', 7", kNoScheduling},
      {"", "1, null, null, 7", noDocuments},
      {"", "1, null, ',,', 7", noDocuments},
      {"", "1, null, ' ', 7", noDocuments},
      // The first document of the list that is not the request's is named.
      {"", "1, null, '1,5,4', 7", "O documento de transporte 5" + notOnRequest},
      {"", "1, null, '1,99', 7", "O documento de transporte 99" + notOnRequest},
      {"", "1, null, '4,5', 7", "O documento de transporte 4" + notOnRequest},
      {"", "1, 1, '1,5', 7", "O documento de transporte 5" + notOnRequest},
      {"", "1, null, '1,x2', 7", "O documento de transporte x2" + notOnRequest},
      {"", "1, null, '1,-2', 7", "O documento de transporte -2" + notOnRequest},
      {"", "1, null, '" + std::string(300, '7') + ",1', 7",
       "O documento de transporte " + std::string(20, '7') + notOnRequest},
      // Without a request the scheduling's documents are the ones that may be listed, and a
      // document on both counts for either.
      {"", "null, 1, '1', 7", "O documento de transporte 1 não pertence a este agendamento."},
      {"", "null, 2, '5', 7", "O documento de transporte 5 não pertence a este agendamento."},
      {kDocument1Shared, "null, 2, '1,2', 7",
       "O documento de transporte 2 não pertence a este agendamento."},
      // A CTAC on any document of the request freezes all of them.
      {"", "2, null, '4', 7", kRequestCtac},
      {"UPDATE DOCTO_TRANSPORTE SET FLAG_CTAC_EMITIDO = 'S' WHERE DOCTO_TRANSPORTE_ID = 1",
       "1, null, '3', 7", kRequestCtac},
      // A document of a scheduling counts alone, or with a request it also belongs to.
      {"UPDATE DOCTO_TRANSPORTE SET FLAG_CTAC_EMITIDO = 'S' WHERE DOCTO_TRANSPORTE_ID = 5",
       "null, 1, '5', 7",
       "CTAC já emitido para o documento de transporte 5. Não é permitido excluir suas Notas "
       "Fiscais."},
      {"INSERT INTO AGEND_FRAC_DOCTO_TRANSP (AGENDAMENTO_FRAC_ID, DOCTO_TRANSPORTE_ID) VALUES (2, "
       "5), (2, 3); UPDATE DOCTO_TRANSPORTE SET FLAG_CTAC_EMITIDO = 'S' WHERE DOCTO_TRANSPORTE_ID "
       "= 1",
       "null, 2, '5,3', 7",
       "CTAC já emitido para o documento de transporte 3. Não é permitido excluir suas Notas "
       "Fiscais."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Database db;
    if (!c.setup.empty()) db.exec(c.setup);
    const std::vector<Rows> before = registrationRows(db);
    expectRefused(writeCall(db, kDeleteDocuments + c.arguments), c.message);
    EXPECT_EQ(registrationRows(db), before);
  }
}

TEST(RefdbDocumentsDelete, ALongListIsCutInOnePass) {
  // 1,000 documents with an invoice each on request 1, listed with the demo's three: all go.
  Database db;
  db.exec(
      "WITH RECURSIVE N (I) AS (SELECT 101 UNION ALL SELECT I + 1 FROM N WHERE I < 1100) "
      "INSERT INTO DOCTO_TRANSPORTE (DOCTO_TRANSPORTE_ID, BOOKING_ID, END_REMETENTE_ID, "
      "END_DESTINATARIO_ID) SELECT I, 1, 1, 2 FROM N");
  db.exec(
      "INSERT INTO DOCTO_TRANSP_SOLICIT_CONTAINER (DOCTO_TRANSPORTE_ID, "
      "SOLICIT_EMBARQUE_CONTAINER_ID) SELECT DOCTO_TRANSPORTE_ID, 1 FROM DOCTO_TRANSPORTE WHERE "
      "DOCTO_TRANSPORTE_ID > 100");
  db.exec(
      "INSERT INTO NOTA_FISCAL (DOCTO_TRANSPORTE_ID, NUM_NOTA_FISCAL) SELECT "
      "DOCTO_TRANSPORTE_ID, 'NF' || DOCTO_TRANSPORTE_ID FROM DOCTO_TRANSPORTE WHERE "
      "DOCTO_TRANSPORTE_ID > 100");
  std::string list = "1,2";
  for (int id = 101; id <= 1100; ++id) list += "," + std::to_string(id);
  expectAccepted(writeCall(db, kDeleteDocuments + "1, null, '" + list + ",3', 7"));
  EXPECT_EQ(left(db), (Left{{4, 5}, {6}, {4, 5}, {4}, {1}}));

  // The last element of a long list is read too: here it is not the request's.
  expectRefused(writeCall(db, kDeleteDocuments + "2, null, '" + std::string(2000, ',') + "5', 7"),
                "O documento de transporte 5 não pertence a esta solicitação de embarque.");
}

// ---- SP_512_EXC_TODAS_NF_PA ------------------------------------------------------------------

// Arguments: request (as text), user, scheduling.
const std::string kDeleteAll = "EXEC SP_512_EXC_TODAS_NF_PA ";

TEST(RefdbAllInvoicesDelete, EveryInvoiceOfTheRequestOrSchedulingGoes) {
  // Each status is first set to 'X', so that the case shows which one became 'S'.
  struct Case {
    const char* what;
    std::string setup;
    std::string arguments;
    Left left;
    Rows statuses;  // requests S1, S2, S3 and schedulings A1, A2 whose status is 'S' afterwards
  } cases[] = {
      {"a request", "", "'1', 7, null", {{4, 5}, {6}, {4, 5}, {4}, {1}}, {{"S", 1}}},
      {"a request with blanks around its id, given with a scheduling",
       "",
       "' 1 ', 7, 1",
       {{4, 5}, {6}, {4, 5}, {4}, {1}},
       {{"S", 1}}},
      {"a request with a leading zero",
       "",
       "'01', null, null",
       {{4, 5}, {6}, {4, 5}, {4}, {1}},
       {{"S", 1}}},
      {"a scheduling",
       "",
       "null, 7, 1",
       {{1, 2, 3, 4}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}, {1, 2, 3, 4}, {}},
       {{"A", 1}}},
      {"a scheduling, the request '0'",
       "",
       "'0', 7, 1",
       {{1, 2, 3, 4}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}, {1, 2, 3, 4}, {}},
       {{"A", 1}}},
      {"a scheduling, the request empty",
       "",
       "'', 7, 1",
       {{1, 2, 3, 4}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}, {1, 2, 3, 4}, {}},
       {{"A", 1}}},
      {"a scheduling without documents", "", "'0', 7, 2", kDemo, {{"A", 2}}},
      // The emptied documents go; a document that had no invoice stays with its link.
      {"a request with a document without invoices",
       kEmptyDocumentOnRequest1,
       "'1', 7, null",
       {{4, 5}, {6}, {4, 5, 6}, {4, 5}, {1}},
       {{"S", 1}}},
      {"a request with no invoice at all",
       "INSERT INTO SOLICIT_EMBARQUE_CONTAINER (SOLICIT_EMBARQUE_CONTAINER_ID, BOOKING_ID) VALUES "
       "(3, 11); INSERT INTO DOCTO_TRANSPORTE (DOCTO_TRANSPORTE_ID, END_REMETENTE_ID, "
       "END_DESTINATARIO_ID) VALUES (6, 1, 2); INSERT INTO DOCTO_TRANSP_SOLICIT_CONTAINER "
       "(DOCTO_TRANSP_SOLICIT_CONTAINER_ID, DOCTO_TRANSPORTE_ID, SOLICIT_EMBARQUE_CONTAINER_ID) "
       "VALUES (5, 6, 3)",
       "'3', 7, null",
       {kDemo.invoices, kDemo.items, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5}, {1}},
       {{"S", 3}}},
      // A document of the request also on a scheduling loses that link too, and its second
      // invoice.
      {"a request whose document is also on a scheduling",
       kDocument1Shared,
       "'1', 7, null",
       {{4, 5}, {6}, {4, 5}, {4}, {1}},
       {{"S", 1}}},
      {"a scheduling whose document is also on a request",
       kDocument1Shared,
       "null, 7, 2",
       {{2, 3, 4, 5}, {3, 4, 5, 6}, {2, 3, 4, 5}, {2, 3, 4}, {1}},
       {{"A", 2}}},
  };
  for (bool foreignKeys : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (foreignKeys ? "" : ", foreign keys off"));
      Database db;
      if (!c.setup.empty()) db.exec(c.setup);
      db.exec("UPDATE SOLICIT_EMBARQUE_CONTAINER SET STATUS_NF = 'X'");
      db.exec("UPDATE AGENDAMENTO_FRAC SET STATUS_NF = 'X'");
      if (!foreignKeys) db.exec("PRAGMA foreign_keys = OFF");
      Rows expected = owners(db);
      for (const auto& status : c.statuses)
        for (auto& row : expected)
          if (row.at(0) == status.at(0) && row.at(1) == status.at(1)) row.at(2) = "S";
      drivers::ResultSet answer = writeCall(db, kDeleteAll + c.arguments);
      EXPECT_EQ(upperNames(answer.columns),
                upperNames((std::vector<std::string>{"retorno", "Msg_Ret"})));
      expectAccepted(answer);
      EXPECT_EQ(left(db), c.left);
      EXPECT_EQ(owners(db), expected);
      EXPECT_EQ(db.query("PRAGMA foreign_key_check").rows, Rows{});
      // Again: nothing more to delete.
      expectAccepted(writeCall(db, kDeleteAll + c.arguments));
      EXPECT_EQ(left(db), c.left);
    }
}

TEST(RefdbAllInvoicesDelete, WhatPointsAtTheDeletedRowsIsReleased) {
  struct Case {
    std::string arguments;
    Rows released;
  } cases[] = {
      // Request 1 holds invoice 3 and document 3.
      {"'1', 7, null",
       {{"D", 6, kNull, kNull},
        {"D", 7, 5, kNull},
        {"E", 1, kNull, kNull},
        {"E", 2, 5, "2024-11-08 09:10:00"},
        {"N", 6, kNull, kNull},
        {"N", 7, 5, kNull}}},
      // Scheduling 1 holds invoice 5 and document 5.
      {"null, 7, 1",
       {{"D", 6, 3, kNull},
        {"D", 7, kNull, kNull},
        {"E", 1, 3, "2024-11-08 09:00:00"},
        {"E", 2, kNull, kNull},
        {"N", 6, 3, kNull},
        {"N", 7, kNull, kNull}}},
  };
  for (bool foreignKeys : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.arguments + (foreignKeys ? "" : ", foreign keys off"));
      Database db;
      db.exec(kPointers);
      ASSERT_EQ(pointers(db), kPointed);
      if (!foreignKeys) db.exec("PRAGMA foreign_keys = OFF");
      expectAccepted(writeCall(db, kDeleteAll + c.arguments));
      EXPECT_EQ(pointers(db), c.released);
      EXPECT_EQ(db.query("PRAGMA foreign_key_check").rows, Rows{});
    }
}

TEST(RefdbAllInvoicesDelete, RefusesBeforeDeletingAnything) {
  struct Case {
    std::string setup;
    std::string arguments;
    std::string message;
  } cases[] = {
      {"", "null, 7, null", kNeitherRequestNorScheduling},
      {"", "'0', 7, null", kNeitherRequestNorScheduling},
      {"", "' 00 ', 7, null", kNeitherRequestNorScheduling},
      {"", "'', 7, null", kNeitherRequestNorScheduling},
      {"", "'99', 7, null", kNoRequest},
      {"", "'99', 7, 1", kNoRequest},
      {"", "'1x', 7, null", kNoRequest},
      {"", "'x1', 7, 1", kNoRequest},
      {"", "'-1', 7, null", kNoRequest},
      {"", "'1.0', 7, null", kNoRequest},
      {"", "null, 7, 99", kNoScheduling},
      {"", "'0', 7, 99", kNoScheduling},
      {"", "'2', 7, null", kRequestCtac},
      {"UPDATE DOCTO_TRANSPORTE SET FLAG_CTAC_EMITIDO = 'S' WHERE DOCTO_TRANSPORTE_ID = 1",
       "'1', 7, 1", kRequestCtac},
      {"UPDATE DOCTO_TRANSPORTE SET FLAG_CTAC_EMITIDO = 'S' WHERE DOCTO_TRANSPORTE_ID = 5",
       "null, 7, 1",
       "CTAC já emitido para este agendamento. Não é permitido excluir as Notas Fiscais."},
      // Document 5 of scheduling 1 also on request 2, whose document 4 has its CTAC.
      {"INSERT INTO DOCTO_TRANSP_SOLICIT_CONTAINER (DOCTO_TRANSPORTE_ID, "
       "SOLICIT_EMBARQUE_CONTAINER_ID) VALUES (5, 2)",
       "null, 7, 1",
       "CTAC já emitido para este agendamento. Não é permitido excluir as Notas Fiscais."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Database db;
    if (!c.setup.empty()) db.exec(c.setup);
    const std::vector<Rows> before = registrationRows(db);
    const Rows statuses = owners(db);
    expectRefused(writeCall(db, kDeleteAll + c.arguments), c.message);
    EXPECT_EQ(registrationRows(db), before);
    EXPECT_EQ(owners(db), statuses);
  }
}

// ---- Failures half-way -----------------------------------------------------------------------

TEST(RefdbBulkDeleteFailure, AWriteThatFailsHalfWayLeavesNothingOfTheCall) {
  // Each call deletes from a first table and then fails on a later write: the first writes are
  // undone with it, no refusal is left behind, and the next call works.
  struct Case {
    std::string event, table;  // the write that fails
    std::string call;
  } cases[] = {
      {"DELETE", "DOCTO_TRANSPORTE", kDeleteDocuments + "1, null, '1,3', 7"},
      {"UPDATE", "NOTA_FISCAL_EDI", kDeleteDocuments + "1, null, '1', 7"},
      {"DELETE", "NOTA_FISCAL", kDeleteDocuments + "null, 1, '5', 7"},
      {"DELETE", "DOCTO_TRANSPORTE", kDeleteAll + "'1', 7, null"},
      {"UPDATE", "SOLICIT_EMBARQUE_CONTAINER", kDeleteAll + "'1', 7, null"},
      {"UPDATE", "AGENDAMENTO_FRAC", kDeleteAll + "null, 7, 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call + ", " + c.event + " " + c.table);
    Database db;
    db.exec("UPDATE SOLICIT_EMBARQUE_CONTAINER SET STATUS_NF = 'X'");
    db.exec("UPDATE AGENDAMENTO_FRAC SET STATUS_NF = 'X'");
    db.exec("UPDATE NOTA_FISCAL_EDI SET NOTA_FISCAL_ID = 1 WHERE NOTA_FISCAL_EDI_ID = 1");
    test::failOn(db, c.event, c.table);
    const std::vector<Rows> before = registrationRows(db);
    EXPECT_NE(test::errorOf([&] { db.query(c.call); }), 0);
    EXPECT_EQ(registrationRows(db), before);
    db.exec("DROP TRIGGER FALHA_TESTE");
    expectAccepted(writeCall(db, c.call));
    EXPECT_NE(registrationRows(db), before);
  }
}

}  // namespace
}  // namespace nfpa
