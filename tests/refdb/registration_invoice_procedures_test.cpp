// The reference database's procedures for the invoices of a registration, called through the
// engine on the demo data: the invoices under a recipient's transport document, their
// deletion and the document's totals, and what an issued CTAC freezes. What they answer, what
// they write, what they refuse.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "refdb/procedure_calls.h"
#include "refdb/registration_calls.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using namespace test;  // the fixtures of the reference procedures' tests

// Drives the registration's invoice procedures through the engine on a fresh demo Database and
// checks two things: the answer row (retorno, Msg_Ret and any ids) and the rows the call leaves
// behind. The procedures covered are invoice insert, alter and delete, the document totals, and
// the CTAC freeze. Invoice builds the argument tail that insert and alter share. invoiceNumbers
// and invoiceValueRefusals are case tables that both procedures' tests run, so both are held to
// the same rules. Refusal tests snapshot registrationRows before the calls and compare after each
// one. FixedClock pins the time stamped into DATA_INCLUSAO and DATA_ALTERACAO. kNoInvoice is the
// refusal for an unknown or null invoice id.
const std::string kNoInvoice = "Nota Fiscal não cadastrada.";

// ---- SP_512_INC_NOTA_FISCAL_PA, SP_512_ALT_NOTA_FISCAL_PA ------------------------------------

// The invoice arguments both procedures share, valid as they are: an invoice of booking 1
// (proposal type 1, family 1).
struct Invoice {
  // Each field is an SQL literal pasted into the call as it stands: texts carry their own quotes
  // and "null" sends SQL NULL, so a case can send a blank text as "'   '" or drop a value as
  // "null".
  std::string number = "'000126'", packages = "5", weight = "250.75", series = "'1'",
              subSeries = "null", productType = "3", insured = "4100.5", value = "4200",
              volume = "1.25", goods = "'Peças'", user = "7", proposalType = "1", booking = "1";
  // The arguments are positional: this order must match the procedures' parameters after their
  // leading document or invoice ids. Moving a field here would silently feed values to the wrong
  // parameters.
  std::string list() const {
    return number + ", " + packages + ", " + weight + ", " + series + ", " + subSeries + ", " +
           productType + ", " + insured + ", " + value + ", " + volume + ", " + goods + ", " +
           user + ", " + proposalType + ", " + booking;
  }
};

// The columns of an invoice that the two procedures write.
Rows invoiceRow(Database& db, int invoice) {
  // The columns are listed in the order the tests' expected Rows use. An id with no row yields an
  // empty Rows, so a missing invoice fails the comparison instead of throwing.
  return db
      .query(
          "SELECT DOCTO_TRANSPORTE_ID, NUM_NOTA_FISCAL, SERIE, SUB_SERIE, TIPO_MERCADORIA, "
          "TAB_TIPO_PRODUTO_ID, NCM_ID, PESO_CARGA, VOLUME, NUM_VOLUMES, VAL_MERCADORIA, "
          "VAL_AVERB_SEGURO, FLAG_CONFIRMA_VALOR, USUARIO_INTERNET_ID FROM NOTA_FISCAL WHERE "
          "NOTA_FISCAL_ID = " +
          std::to_string(invoice))
      .rows;
}

// A case has a trace label, a change applied to a default Invoice, and the expected refusal
// message.
struct InvoiceCase {
  const char* what;
  std::function<void(Invoice&)> change;
  std::string message;  // empty: accepted
};

// Which invoice numbers are required, shared by insert and alter.
std::vector<InvoiceCase> invoiceNumbers() {
  // This refusal is shared by missing, blank and null-proposal numbers, so a blank '   ' is
  // treated the same as NULL.
  const std::string required = "Informe o número da Nota Fiscal.";
  return {
      {"a number", [](Invoice&) {}, ""},
      {"no number", [](Invoice& i) { i.number = "null"; }, required},
      {"a blank number", [](Invoice& i) { i.number = "'   '"; }, required},
      {"no number, no proposal type, no booking",
       [](Invoice& i) { i.number = i.proposalType = i.booking = "null"; }, required},
      {"no number on proposal type 95",
       [](Invoice& i) {
         // Proposal type 95 is expected to let a missing number through, while 94 in the next case
         // is refused, so the exemption is tied to that value alone.
         i.number = "null";
         i.proposalType = "95";
       },
       ""},
      {"no number on proposal type 94",
       [](Invoice& i) {
         i.number = "null";
         i.proposalType = "94";
       },
       required},
      {"no number on a booking of family 44",
       [](Invoice& i) {
         // With no proposal type given, booking 13 (family 44 in this case) lets an empty ''
         // number through; booking 11 (family 10) below is refused.
         i.number = "''";
         i.proposalType = "null";
         i.booking = "13";
       },
       ""},
      {"no number on a booking of family 10",
       [](Invoice& i) {
         // Here the proposal type stays 1, so only the booking's family decides, and family 10
         // still requires the number.
         i.number = "null";
         i.booking = "11";
       },
       required},
  };
}

// Refusals of the values themselves, shared by insert and alter.
std::vector<InvoiceCase> invoiceValueRefusals() {
  // Eleven characters is one past the 10-character limit of number, series and sub-series, as 61
  // is one past the goods limit of 60. The insert test below passes exactly 10 and 60.
  const std::string t11 = "'" + std::string(11, 'T') + "'";
  return {
      {"unknown product type", [](Invoice& i) { i.productType = "99"; },
       "Tipo de produto não cadastrado."},
      {"long number", [t11](Invoice& i) { i.number = t11; },
       "O número da Nota Fiscal deve ter no máximo 10 caracteres."},
      {"long series", [t11](Invoice& i) { i.series = t11; },
       "A série da Nota Fiscal deve ter no máximo 10 caracteres."},
      {"long sub-series", [t11](Invoice& i) { i.subSeries = t11; },
       "A subsérie da Nota Fiscal deve ter no máximo 10 caracteres."},
      {"long kind of goods", [](Invoice& i) { i.goods = "'" + std::string(61, 'G') + "'"; },
       "O tipo de mercadoria da Nota Fiscal deve ter no máximo 60 caracteres."},
      {"negative packages", [](Invoice& i) { i.packages = "-1"; },
       "A quantidade de volumes da Nota Fiscal não pode ser negativa."},
      {"negative weight", [](Invoice& i) { i.weight = "-0.5"; },
       "O peso da Nota Fiscal não pode ser negativo."},
      {"negative volume", [](Invoice& i) { i.volume = "-0.01"; },
       "O volume da Nota Fiscal não pode ser negativo."},
      {"negative value", [](Invoice& i) { i.value = "-1"; },
       "O valor da mercadoria da Nota Fiscal não pode ser negativo."},
      {"negative insured value", [](Invoice& i) { i.insured = "-1"; },
       "O valor de averbação do seguro da Nota Fiscal não pode ser negativo."},
  };
}

// The demo data holds five invoices (see the count of 5 below), so the first insert answers {0,
// null, 6}: retorno 0, no message and the new id 6.
TEST(RefdbInvoiceInsert, WritesTheInvoiceUnderItsDocument) {
  Database db;
  FixedClock clock({2025, 3, 19, 9, 0, 0});
  Invoice i;
  // Padded texts here are expected back trimmed in the stored row.
  i.number = "' 000126 '";
  i.subSeries = "' A '";
  i.goods = "' Peças de motor '";
  drivers::ResultSet answer = writeCall(db, "EXEC SP_512_INC_NOTA_FISCAL_PA 3, " + i.list());
  // upperNames makes the check of the column names ignore case.
  EXPECT_EQ(upperNames(answer.columns),
            upperNames((std::vector<std::string>{"retorno", "Msg_Ret", "nota_fiscal_id"})));
  EXPECT_EQ(answer.rows.at(0), (std::vector<Variant>{0, kNull, 6}));
  // Trimmed texts, no NCM, the values confirmed.
  EXPECT_EQ(invoiceRow(db, 6), (Rows{{3, "000126", "1", "A", "Peças de motor", 3, kNull, 250.75,
                                      1.25, 5, 4200, 4100.5, "S", 7}}));
  // A new invoice has no status and no parent, its inclusion time is the FixedClock time, and it
  // has no alteration time.
  EXPECT_EQ(db.query("SELECT STATUS_NF, NOTA_FISCAL_PAI_ID, DATA_INCLUSAO, DATA_ALTERACAO FROM "
                     "NOTA_FISCAL WHERE NOTA_FISCAL_ID = 6")
                .rows,
            (Rows{{kNull, kNull, "2025-03-19 09:00:00", kNull}}));

  // Empty values stay empty; the longest texts and zero amounts pass.
  Invoice e;
  // These are exactly the limits (10, 10 and 60 characters), which must be accepted.
  e.number = "'" + std::string(10, 'N') + "'";
  e.series = "'" + std::string(10, 'S') + "'";
  // An empty '' sub-series is expected stored as NULL, while zeros stay 0 and null amounts stay
  // NULL.
  e.subSeries = "''";
  e.goods = "'" + std::string(60, 'G') + "'";
  e.productType = e.insured = e.volume = "null";
  e.packages = e.weight = e.value = "0";
  // This insert goes on document 5 and takes id 7, because 6 was used just above.
  EXPECT_EQ(writeCall(db, "EXEC SP_512_INC_NOTA_FISCAL_PA 5, " + e.list()).rows.at(0),
            (std::vector<Variant>{0, kNull, 7}));
  EXPECT_EQ(invoiceRow(db, 7),
            (Rows{{5, std::string(10, 'N'), std::string(10, 'S'), kNull, std::string(60, 'G'),
                   kNull, kNull, 0, kNull, 0, 0, kNull, "S", 7}}));
}

TEST(RefdbInvoiceInsert, AnInvoiceNumberIsRequiredUnlessTheProposalShipsWithout) {
  // Each case gets its own Database, so an accepted insert always answers id 6 and a refused one
  // leaves the demo count of 5.
  for (const InvoiceCase& c : invoiceNumbers()) {
    SCOPED_TRACE(c.what);
    Database db;
    Invoice i;
    c.change(i);
    drivers::ResultSet answer = writeCall(db, "EXEC SP_512_INC_NOTA_FISCAL_PA 3, " + i.list());
    if (c.message.empty()) {
      EXPECT_EQ(answer.rows.at(0), (std::vector<Variant>{0, kNull, 6}));
    } else {
      expectRefused(answer, c.message);
      EXPECT_EQ(test::countOf(db, "NOTA_FISCAL"), 5);
    }
  }
}

// Each case pairs the document argument with an InvoiceCase. Document 4 has its CTAC issued, and
// 99 or null are unknown documents. The value refusals run against document 3, which accepts the
// default Invoice.
TEST(RefdbInvoiceInsert, RefusesAndWritesNothing) {
  std::vector<std::pair<std::string, InvoiceCase>> cases = {
      {"99", {"unknown document", [](Invoice&) {}, kNoDocument}},
      {"null", {"no document", [](Invoice&) {}, kNoDocument}},
      {"4",
       {"a document with its CTAC", [](Invoice&) {},
        "CTAC já emitido para este documento de transporte. Não é permitido incluir Notas "
        "Fiscais."}},
  };
  for (const InvoiceCase& c : invoiceValueRefusals()) cases.push_back({"3", c});
  // One Database serves every case. This holds only because each call must be refused and leave
  // registrationRows equal to before.
  Database db;
  const std::vector<Rows> before = registrationRows(db);
  for (const auto& [document, c] : cases) {
    SCOPED_TRACE(c.what);
    Invoice i;
    c.change(i);
    drivers::ResultSet answer =
        writeCall(db, "EXEC SP_512_INC_NOTA_FISCAL_PA " + document + ", " + i.list());
    expectRefused(answer, c.message);
    // A refused insert answers no nota_fiscal_id.
    EXPECT_EQ(valueOf(answer, "nota_fiscal_id"), kNull);
    EXPECT_EQ(registrationRows(db), before);
  }
}

TEST(RefdbInvoiceAlter, ReplacesTheValuesOfThatInvoiceOnly) {
  Database db;
  FixedClock clock({2025, 3, 19, 10, 0, 0});
  // The flag is set to 'N' first, so the "S" expected after the call proves that alteration
  // confirms the values again.
  db.exec("UPDATE NOTA_FISCAL SET FLAG_CONFIRMA_VALOR = 'N' WHERE NOTA_FISCAL_ID = 3");
  // This snapshot of every other invoice proves the alteration touches invoice 3 alone.
  const Rows others =
      db.query("SELECT * FROM NOTA_FISCAL WHERE NOTA_FISCAL_ID <> 3 ORDER BY 1").rows;
  Invoice i;
  i.number = "' 000125A '";
  i.series = "null";
  i.goods = "''";
  i.subSeries = "' B '";
  i.productType = "1";
  i.user = "9";
  // The leading arguments are the invoice id, then the document id, then the shared Invoice list.
  drivers::ResultSet answer = writeCall(db, "EXEC SP_512_ALT_NOTA_FISCAL_PA 3, 3, " + i.list());
  EXPECT_EQ(upperNames(answer.columns),
            upperNames((std::vector<std::string>{"retorno", "Msg_Ret", "docto_transp_pai_id",
                                                 "nota_fiscal_filha_id"})));
  // The two extra answer columns report splits, and both are null because invoice 3 was not split.
  EXPECT_EQ(answer.rows.at(0), (std::vector<Variant>{0, kNull, kNull, kNull}));
  // Same document, same NCM (5); values confirmed again.
  EXPECT_EQ(invoiceRow(db, 3),
            (Rows{{3, "000125A", kNull, "B", kNull, 1, 5, 250.75, 1.25, 5, 4200, 4100.5, "S", 9}}));
  // The inclusion time is kept, and only DATA_ALTERACAO takes the clock time.
  EXPECT_EQ(db.query("SELECT DATA_INCLUSAO, DATA_ALTERACAO FROM NOTA_FISCAL WHERE "
                     "NOTA_FISCAL_ID = 3")
                .rows,
            (Rows{{"2024-11-05 10:35:00", "2025-03-19 10:00:00"}}));
  EXPECT_EQ(db.query("SELECT * FROM NOTA_FISCAL WHERE NOTA_FISCAL_ID <> 3 ORDER BY 1").rows,
            others);

  // Without a document the invoice is found by its id alone.
  expectAccepted(writeCall(db, "EXEC SP_512_ALT_NOTA_FISCAL_PA 3, null, " + i.list()));
}

TEST(RefdbInvoiceAlter, AnswersWhatTheInvoiceWasSplitInto) {
  // Document 3 was split from document 2; invoices 7 and 6 were split from invoice 3.
  Database db;
  // Giving document 3 a parent makes the answer report parent 2.
  db.exec("UPDATE DOCTO_TRANSPORTE SET DOCTO_TRANSP_PAI_ID = 2 WHERE DOCTO_TRANSPORTE_ID = 3");
  // Split 7 is inserted before 6, yet the answer names 6, so insertion order alone does not pick
  // the reported child.
  for (int split : {7, 6})
    db.exec(
        "INSERT INTO NOTA_FISCAL (NOTA_FISCAL_ID, DOCTO_TRANSPORTE_ID, NUM_NOTA_FISCAL, "
        "NOTA_FISCAL_PAI_ID) VALUES (" +
        std::to_string(split) + ", 2, '000125', 3)");
  EXPECT_EQ(writeCall(db, "EXEC SP_512_ALT_NOTA_FISCAL_PA 3, 3, " + Invoice().list()).rows.at(0),
            (std::vector<Variant>{0, kNull, 2, 6}));
  // Invoice 6 itself: its document was not split, nothing was split from it.
  EXPECT_EQ(writeCall(db, "EXEC SP_512_ALT_NOTA_FISCAL_PA 6, 2, " + Invoice().list()).rows.at(0),
            (std::vector<Variant>{0, kNull, kNull, kNull}));
}

TEST(RefdbInvoiceAlter, AnInvoiceNumberIsRequiredUnlessTheProposalShipsWithout) {
  for (const InvoiceCase& c : invoiceNumbers()) {
    SCOPED_TRACE(c.what);
    Database db;
    Invoice i;
    c.change(i);
    // The row is read per case on a fresh Database, so it is always the demo invoice 3.
    const Rows before = invoiceRow(db, 3);
    drivers::ResultSet answer = writeCall(db, "EXEC SP_512_ALT_NOTA_FISCAL_PA 3, 3, " + i.list());
    if (c.message.empty()) {
      expectAccepted(answer);
      // An accepted case must change the row, so the default Invoice has to differ from the demo
      // invoice 3 in some written column.
      EXPECT_NE(invoiceRow(db, 3), before);
    } else {
      expectRefused(answer, c.message);
      EXPECT_EQ(invoiceRow(db, 3), before);
    }
  }
}

TEST(RefdbInvoiceAlter, RefusesAndChangesNothing) {
  // The ids string is "invoice, document". An unknown document 99 draws the "does not belong"
  // refusal rather than kNoDocument, so the invoice is looked up first and the document is only
  // matched against it.
  std::vector<std::pair<std::string, InvoiceCase>> cases = {
      {"99, 3", {"unknown invoice", [](Invoice&) {}, kNoInvoice}},
      {"null, 3", {"no invoice", [](Invoice&) {}, kNoInvoice}},
      {"3, 2",
       {"an invoice of another document", [](Invoice&) {},
        "A Nota Fiscal não pertence a este documento de transporte."}},
      {"3, 99",
       {"an unknown document", [](Invoice&) {},
        "A Nota Fiscal não pertence a este documento de transporte."}},
      {"4, 4",
       {"an invoice with its CTAC", [](Invoice&) {},
        "CTAC já emitido para esta Nota Fiscal. Não é permitido alterá-la."}},
  };
  // Value refusals use invoice 3 on document 3, a pair the accepted alter above shows is valid.
  for (const InvoiceCase& c : invoiceValueRefusals()) cases.push_back({"3, 3", c});
  Database db;
  const std::vector<Rows> before = registrationRows(db);
  for (const auto& [ids, c] : cases) {
    SCOPED_TRACE(c.what);
    Invoice i;
    c.change(i);
    drivers::ResultSet answer =
        writeCall(db, "EXEC SP_512_ALT_NOTA_FISCAL_PA " + ids + ", " + i.list());
    expectRefused(answer, c.message);
    // Both split columns must stay null on any refusal.
    EXPECT_EQ(answer.rows.at(0).at(2), kNull);
    EXPECT_EQ(answer.rows.at(0).at(3), kNull);
    EXPECT_EQ(registrationRows(db), before);
  }
}

// ---- SP_512_EXC_NF_PA ------------------------------------------------------------------------

// Ids left in a table, in order.
std::vector<Variant> ids(Database& db, const std::string& column, const std::string& table) {
  // ORDER BY 1 keeps the comparison with the expected id lists stable.
  std::vector<Variant> left;
  for (const auto& row : db.query("SELECT " + column + " FROM " + table + " ORDER BY 1").rows)
    left.push_back(row.at(0));
  return left;
}

// Each list names the ids expected to remain after the delete. Deleting invoice 1 takes its items
// 1 and 2, document 1 and request link 1. Deleting invoice 5 takes document 5 and scheduling link
// 1. In the third case, deleting invoice 2 removes items 3 to 5 but keeps document 2, because the
// added invoice 6 still sits on it.
TEST(RefdbInvoiceDelete, TheInvoiceGoesWithItsItemsAndTheLastOneTakesItsDocument) {
  struct Case {
    const char* what;
    std::string setup;
    int invoice;
    std::vector<Variant> invoices, items, documents, requestLinks, schedulingLinks;
  } cases[] = {
      {"the only invoice of a request's document",
       "",
       1,
       {2, 3, 4, 5},
       {3, 4, 5, 6},
       {2, 3, 4, 5},
       {2, 3, 4},
       {1}},
      {"the only invoice of a scheduling's document",
       "",
       5,
       {1, 2, 3, 4},
       {1, 2, 3, 4, 5, 6},
       {1, 2, 3, 4},
       {1, 2, 3, 4},
       {}},
      {"one of two invoices of a document",
       "INSERT INTO NOTA_FISCAL (NOTA_FISCAL_ID, DOCTO_TRANSPORTE_ID) VALUES (6, 2)",
       2,
       {1, 3, 4, 5, 6},
       {1, 2, 6},
       {1, 2, 3, 4, 5},
       {1, 2, 3, 4},
       {1}},
  };
  // With foreign keys enforced and not enforced alike, the same rows must go, so the removals come
  // from the procedure's own deletes rather than from cascades.
  for (bool foreignKeys : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (foreignKeys ? "" : ", foreign keys off"));
      Database db;
      if (!c.setup.empty()) db.exec(c.setup);
      // Enforcement is turned off after the setup, so the setup insert is still checked.
      if (!foreignKeys) db.exec("PRAGMA foreign_keys = OFF");
      drivers::ResultSet answer =
          writeCall(db, "EXEC SP_512_EXC_NF_PA " + std::to_string(c.invoice) + ", 7");
      EXPECT_EQ(upperNames(answer.columns),
                upperNames((std::vector<std::string>{"retorno", "Msg_Ret"})));
      expectAccepted(answer);
      EXPECT_EQ(ids(db, "NOTA_FISCAL_ID", "NOTA_FISCAL"), c.invoices);
      EXPECT_EQ(ids(db, "ITEM_NOTA_FISCAL_ID", "ITEM_NOTA_FISCAL"), c.items);
      EXPECT_EQ(ids(db, "DOCTO_TRANSPORTE_ID", "DOCTO_TRANSPORTE"), c.documents);
      EXPECT_EQ(ids(db, "DOCTO_TRANSP_SOLICIT_CONTAINER_ID", "DOCTO_TRANSP_SOLICIT_CONTAINER"),
                c.requestLinks);
      EXPECT_EQ(ids(db, "AGEND_FRAC_DOCTO_TRANSP_ID", "AGEND_FRAC_DOCTO_TRANSP"),
                c.schedulingLinks);
      // Requests and schedulings stay.
      EXPECT_EQ(test::countOf(db, "SOLICIT_EMBARQUE_CONTAINER"), 2);
      EXPECT_EQ(test::countOf(db, "AGENDAMENTO_FRAC"), 2);
      // Deleting it again deletes nothing more.
      expectAccepted(writeCall(db, "EXEC SP_512_EXC_NF_PA " + std::to_string(c.invoice) + ", 7"));
      EXPECT_EQ(ids(db, "NOTA_FISCAL_ID", "NOTA_FISCAL"), c.invoices);
      EXPECT_EQ(ids(db, "DOCTO_TRANSPORTE_ID", "DOCTO_TRANSPORTE"), c.documents);
    }
}

TEST(RefdbInvoiceDelete, WhatPointsAtTheDeletedRowsIsReleased) {
  // EDI invoice 1 was taken over into invoice 3; invoice 6 was split from invoice 3 and its
  // document 6 from document 3.
  for (bool foreignKeys : {true, false}) {
    SCOPED_TRACE(foreignKeys ? "foreign keys on" : "foreign keys off");
    Database db;
    // The EDI row points at invoice 3 and has a transfer time, both of which must be cleared when
    // invoice 3 goes.
    db.exec(
        "UPDATE NOTA_FISCAL_EDI SET NOTA_FISCAL_ID = 3, DATA_TRANSFERENCIA = GETDATE() WHERE "
        "NOTA_FISCAL_EDI_ID = 1");
    // Document 6 and invoice 6 are children of document 3 and invoice 3, so the delete must null
    // their parent pointers rather than leave them dangling.
    db.exec(
        "INSERT INTO DOCTO_TRANSPORTE (DOCTO_TRANSPORTE_ID, END_REMETENTE_ID, "
        "END_DESTINATARIO_ID, DOCTO_TRANSP_PAI_ID) VALUES (6, 1, 3, 3)");
    db.exec(
        "INSERT INTO NOTA_FISCAL (NOTA_FISCAL_ID, DOCTO_TRANSPORTE_ID, NOTA_FISCAL_PAI_ID) "
        "VALUES (6, 6, 3)");
    if (!foreignKeys) db.exec("PRAGMA foreign_keys = OFF");
    expectAccepted(writeCall(db, "EXEC SP_512_EXC_NF_PA 3, 7"));
    EXPECT_EQ(db.query("SELECT NOTA_FISCAL_EDI_ID, NOTA_FISCAL_ID, DATA_TRANSFERENCIA FROM "
                       "NOTA_FISCAL_EDI")
                  .rows,
              (Rows{{1, kNull, kNull}, {2, kNull, kNull}}));
    EXPECT_EQ(db.query("SELECT NOTA_FISCAL_ID, NOTA_FISCAL_PAI_ID FROM NOTA_FISCAL WHERE "
                       "NOTA_FISCAL_ID = 6")
                  .rows,
              (Rows{{6, kNull}}));
    // Only document 6 is left of the pair: document 3 went with its last invoice, and document 6
    // lost its parent.
    EXPECT_EQ(db.query("SELECT DOCTO_TRANSPORTE_ID, DOCTO_TRANSP_PAI_ID FROM DOCTO_TRANSPORTE "
                       "WHERE DOCTO_TRANSPORTE_ID IN (3, 6)")
                  .rows,
              (Rows{{6, kNull}}));
    // The check finds no dangling references even when enforcement was off, so every pointer was
    // released by the procedure itself.
    EXPECT_EQ(db.query("PRAGMA foreign_key_check").rows, Rows{});
  }
}

// An invoice already deleted is nothing to delete: the same registration sent again deletes
// its emptied row's invoice again.
TEST(RefdbInvoiceDelete, AnInvoiceAlreadyGoneIsAccepted) {
  Database db;
  const std::vector<Rows> before = registrationRows(db);
  // Id 99 exists nowhere, yet the call answers success and changes nothing.
  expectAccepted(writeCall(db, "EXEC SP_512_EXC_NF_PA 99, 7"));
  EXPECT_EQ(registrationRows(db), before);
}

TEST(RefdbInvoiceDelete, RefusesAndDeletesNothing) {
  Database db;
  const std::vector<Rows> before = registrationRows(db);
  // A null id is refused as an unknown invoice; invoice 4 exists but its CTAC is issued.
  for (const char* invoice : {"null", "4"}) {
    SCOPED_TRACE(invoice);
    expectRefused(writeCall(db, std::string("EXEC SP_512_EXC_NF_PA ") + invoice + ", 7"),
                  std::string(invoice) == "4"
                      ? "CTAC já emitido para esta Nota Fiscal. Não é permitido excluí-la."
                      : kNoInvoice);
    EXPECT_EQ(registrationRows(db), before);
  }
}

// ---- SP_512_ALT_VAL_NF_DEST_PA ---------------------------------------------------------------

Rows totals(Database& db, int document) {
  // These are the document's total columns plus the user and time the totals call stamps.
  return db
      .query(
          "SELECT PESO_TOTAL, VOLUME_TOTAL, NUM_VOLUMES_TOTAL, VAL_MERCADORIA_TOTAL, "
          "VAL_AVERB_SEGURO_TOTAL, USUARIO_INTERNET_ID, DATA_ALTERACAO FROM DOCTO_TRANSPORTE "
          "WHERE DOCTO_TRANSPORTE_ID = " +
          std::to_string(document))
      .rows;
}

// Each case recomputes one document's totals from its invoices and must leave every other document
// as it was.
TEST(RefdbDocumentTotals, SumsTheValuesOfTheDocumentsInvoices) {
  const Variant now = "2025-03-20 08:00:00";
  struct Case {
    const char* what;
    std::string setup;
    int document;
    Rows totals;
  } cases[] = {
      {"one invoice",
       "UPDATE DOCTO_TRANSPORTE SET PESO_TOTAL = 1, NUM_VOLUMES_TOTAL = 1",
       1,
       {{1850.5, 6.4, 8, 96000, 96000, 9, now}}},
      // 0.1 + 0.2 is 0.30000000000000004 in binary: the totals keep the columns' 2 decimals.
      {"two invoices, one of them without an insured value",
       "INSERT INTO NOTA_FISCAL (DOCTO_TRANSPORTE_ID, PESO_CARGA, VOLUME, NUM_VOLUMES, "
       "VAL_MERCADORIA) VALUES (3, 100.1, 0.2, 2, 0.2); UPDATE NOTA_FISCAL SET VOLUME = 0.1, "
       "VAL_MERCADORIA = 0.1 WHERE NOTA_FISCAL_ID = 3",
       3,
       {{220.85, 0.3, 6, 0.3, 3450.9, 9, now}}},
      {"no values",
       "UPDATE NOTA_FISCAL SET PESO_CARGA = NULL, VOLUME = NULL, NUM_VOLUMES = NULL, "
       "VAL_MERCADORIA = NULL, VAL_AVERB_SEGURO = NULL WHERE NOTA_FISCAL_ID = 5",
       5,
       {{kNull, kNull, kNull, kNull, kNull, 9, now}}},
      {"no invoices",
       "DELETE FROM NOTA_FISCAL WHERE NOTA_FISCAL_ID = 5",
       5,
       {{kNull, kNull, kNull, kNull, kNull, 9, now}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Database db;
    FixedClock clock({2025, 3, 20, 8, 0, 0});
    // Every case has a setup; it runs before the snapshot, so others already reflects the setup.
    db.exec(c.setup);
    const Rows others = db.query("SELECT * FROM DOCTO_TRANSPORTE WHERE DOCTO_TRANSPORTE_ID <> " +
                                 std::to_string(c.document) + " ORDER BY 1")
                            .rows;
    drivers::ResultSet answer =
        writeCall(db, "EXEC SP_512_ALT_VAL_NF_DEST_PA " + std::to_string(c.document) + ", 9");
    EXPECT_EQ(upperNames(answer.columns),
              upperNames((std::vector<std::string>{"retorno", "Msg_Ret"})));
    expectAccepted(answer);
    EXPECT_EQ(totals(db, c.document), c.totals);
    EXPECT_EQ(db.query("SELECT * FROM DOCTO_TRANSPORTE WHERE DOCTO_TRANSPORTE_ID <> " +
                       std::to_string(c.document) + " ORDER BY 1")
                  .rows,
              others);
  }
}

TEST(RefdbDocumentTotals, RefusesAnUnknownDocument) {
  Database db;
  const std::vector<Rows> before = registrationRows(db);
  // Both an unknown id and null are refused as an unknown document, and nothing is written.
  for (const char* document : {"99", "null"}) {
    SCOPED_TRACE(document);
    expectRefused(writeCall(db, std::string("EXEC SP_512_ALT_VAL_NF_DEST_PA ") + document + ", 9"),
                  kNoDocument);
    EXPECT_EQ(registrationRows(db), before);
  }
}

// ---- Requests under an issued CTAC -----------------------------------------------------------

TEST(RefdbRegistrationUnderCtac, NothingOfTheRequestChangesOnceACtacIsIssued) {
  // Request 1 gets a CTAC on document 1 only: documents 2 and 3 and their invoices are frozen
  // with it. Scheduling 1's document 5 stays free.
  Database db;
  // Only document 1 gets the CTAC, yet request 1's other documents 2 and 3 are refused below, so
  // the freeze covers the whole request.
  db.exec("UPDATE DOCTO_TRANSPORTE SET FLAG_CTAC_EMITIDO = 'S' WHERE DOCTO_TRANSPORTE_ID = 1");
  // The same header and invoice arguments go to the refused document and to the free document 5,
  // so only which document is named decides the outcome.
  const std::string header = "2, 1, 1, 'S', 4, 4, '053912345', '110042490114', 7, null, null";
  const std::string invoice = Invoice().list();
  struct Case {
    std::string call;
    std::string message;
  } cases[] = {
      {"SP_512_ALT_NF_DEST_PA 3, " + header,
       "CTAC já emitido para este documento de transporte. Não é permitido alterá-lo."},
      {"SP_512_INC_NOTA_FISCAL_PA 2, " + invoice,
       "CTAC já emitido para este documento de transporte. Não é permitido incluir Notas "
       "Fiscais."},
      {"SP_512_ALT_NOTA_FISCAL_PA 3, 3, " + invoice,
       "CTAC já emitido para esta Nota Fiscal. Não é permitido alterá-la."},
      {"SP_512_EXC_NF_PA 2, 7",
       "CTAC já emitido para esta Nota Fiscal. Não é permitido excluí-la."},
  };
  // The snapshot follows the CTAC update, so it includes the flag.
  const std::vector<Rows> before = registrationRows(db);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    expectRefused(writeCall(db, "EXEC " + c.call), c.message);
    EXPECT_EQ(registrationRows(db), before);
  }
  // Scheduling document 5 accepts each call in this order: the invoice 5 alters run before its
  // delete, which they need.
  expectAccepted(writeCall(db, "EXEC SP_512_ALT_NF_DEST_PA 5, " + header));
  expectAccepted(writeCall(db, "EXEC SP_512_INC_NOTA_FISCAL_PA 5, " + invoice));
  expectAccepted(writeCall(db, "EXEC SP_512_ALT_NOTA_FISCAL_PA 5, 5, " + invoice));
  expectAccepted(writeCall(db, "EXEC SP_512_EXC_NF_PA 5, 7"));
}

}  // namespace
}  // namespace nfpa
