// The reference database's procedures for the transport documents of a registration, called
// through the engine on the demo data: the recipient's document itself, its links to a request
// or scheduling, and the re-dispatch and invoice status recorded on them; last, calls that
// fail half-way through their writes. What they answer, what they write, what they refuse.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "refdb/procedure_calls.h"
#include "refdb/registration_calls.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using namespace test;  // the fixtures of the reference procedures' tests

const std::string kNoScheduling = "Agendamento não cadastrado.";
const std::string kNoConsignee = "Consignatário não cadastrado.";
const std::string kNotConsigneesAddress =
    "O endereço do consignatário não pertence ao consignatário informado.";
const std::string kNeitherRequestNorScheduling =
    "Informe a solicitação de embarque ou o agendamento.";

// ---- SP_512_INC_NF_DEST_PA, SP_512_ALT_NF_DEST_PA --------------------------------------------

// The arguments both procedures share, valid as they are: shipper 1 to recipient 2 on booking
// 1, re-dispatched to consignee 4.
struct Header {
  std::string recipientAddress = "2", shipperAddress = "1", booking = "1", redispatch = "'S'",
              consignee = "4", consigneeAddress = "4", recipientIe = "'053912345'",
              shipperIe = "'110042490114'", user = "7", origin = "null", destination = "null";
  std::string list() const {
    return recipientAddress + ", " + shipperAddress + ", " + booking + ", " + redispatch + ", " +
           consignee + ", " + consigneeAddress + ", " + recipientIe + ", " + shipperIe + ", " +
           user + ", " + origin + ", " + destination;
  }
};

// The columns of a document that the two procedures write.
Rows documentRow(Database& db, int document) {
  return db
      .query(
          "SELECT END_DESTINATARIO_ID, END_REMETENTE_ID, BOOKING_ID, FLAG_REDESPACHAR, "
          "CONSIGNATARIO_ID, END_CONSIGNATARIO_ID, IE_DESTINATARIO, IE_REMETENTE, "
          "USUARIO_INTERNET_ID, PORTO_ORIGEM_ID, PORTO_DESTINO_ID FROM DOCTO_TRANSPORTE WHERE "
          "DOCTO_TRANSPORTE_ID = " +
          std::to_string(document))
      .rows;
}

// Refusals shared by insert and alter: one argument of a valid header changed.
struct HeaderCase {
  const char* what;
  std::function<void(Header&)> change;
  std::string message;
};
std::vector<HeaderCase> headerRefusals() {
  const std::string ie21 = "'" + std::string(21, '1') + "'";
  return {
      {"unknown recipient address", [](Header& h) { h.recipientAddress = "99"; },
       "Endereço do destinatário não cadastrado."},
      {"no recipient address", [](Header& h) { h.recipientAddress = "null"; },
       "Endereço do destinatário não cadastrado."},
      {"unknown shipper address", [](Header& h) { h.shipperAddress = "99"; },
       "Endereço do remetente não cadastrado."},
      {"no shipper address", [](Header& h) { h.shipperAddress = "null"; },
       "Endereço do remetente não cadastrado."},
      {"unknown booking", [](Header& h) { h.booking = "99"; }, "Booking não cadastrado."},
      {"unknown consignee",
       [](Header& h) {
         h.consignee = "99";
         h.consigneeAddress = "null";
       },
       "Consignatário não cadastrado."},
      {"an address of another party", [](Header& h) { h.consigneeAddress = "2"; },
       "O endereço do consignatário não pertence ao consignatário informado."},
      {"an address without its consignee", [](Header& h) { h.consignee = "null"; },
       "O endereço do consignatário não pertence ao consignatário informado."},
      {"unknown origin port", [](Header& h) { h.origin = "99"; },
       "Porto de origem não cadastrado."},
      {"unknown destination port", [](Header& h) { h.destination = "99"; },
       "Porto de destino não cadastrado."},
      {"long recipient registration", [ie21](Header& h) { h.recipientIe = ie21; },
       "A Inscrição Estadual do destinatário deve ter no máximo 20 caracteres."},
      {"long shipper registration", [ie21](Header& h) { h.shipperIe = ie21; },
       "A Inscrição Estadual do remetente deve ter no máximo 20 caracteres."},
  };
}

TEST(RefdbDocumentInsert, WritesTheHeaderAsGiven) {
  Database db;
  FixedClock clock({2025, 3, 18, 9, 0, 0});
  Header h;
  h.recipientIe = "' 053.912.345'";
  drivers::ResultSet answer = writeCall(db, "EXEC SP_512_INC_NF_DEST_PA " + h.list());
  EXPECT_EQ(upperNames(answer.columns),
            upperNames((std::vector<std::string>{"retorno", "Msg_Ret", "Docto_Transporte_ID"})));
  EXPECT_EQ(answer.rows.at(0), (std::vector<Variant>{0, kNull, 6}));
  EXPECT_EQ(documentRow(db, 6),
            (Rows{{2, 1, 1, "S", 4, 4, " 053.912.345", "110042490114", 7, kNull, kNull}}));
  // No EDI, no CTAC, no totals, not split from another document, not linked to anything yet.
  EXPECT_EQ(db.query("SELECT DOCTO_TRANSP_PAI_ID, FLAG_EDI, PESO_TOTAL, VOLUME_TOTAL, "
                     "NUM_VOLUMES_TOTAL, VAL_MERCADORIA_TOTAL, VAL_AVERB_SEGURO_TOTAL, "
                     "FLAG_CTAC_EMITIDO, NUM_CTAC, DATA_INCLUSAO, DATA_ALTERACAO FROM "
                     "DOCTO_TRANSPORTE WHERE DOCTO_TRANSPORTE_ID = 6")
                .rows,
            (Rows{{kNull, "N", kNull, kNull, kNull, kNull, kNull, "N", kNull, "2025-03-18 09:00:00",
                   kNull}}));
  EXPECT_EQ(test::countOf(db, "DOCTO_TRANSP_SOLICIT_CONTAINER WHERE DOCTO_TRANSPORTE_ID = 6"), 0);
}

TEST(RefdbDocumentInsert, EachCallIsADocumentOfItsOwn) {
  // Fractional cargo: no booking, no re-dispatch, the scheduling's ports. The same pair twice
  // is two documents (one per invoice), each answered with its own id.
  Database db;
  Header h;
  h.recipientAddress = "3";
  h.booking = h.redispatch = h.consignee = h.consigneeAddress = h.shipperIe = "null";
  h.recipientIe = "'ISENTO'";
  h.origin = "1";
  h.destination = "2";
  for (int id : {6, 7}) {
    EXPECT_EQ(writeCall(db, "EXEC SP_512_INC_NF_DEST_PA " + h.list()).rows.at(0),
              (std::vector<Variant>{0, kNull, id}));
    EXPECT_EQ(documentRow(db, id),
              (Rows{{3, 1, kNull, kNull, kNull, kNull, "ISENTO", kNull, 7, 1, 2}}));
  }
  // A consignee without an address; registrations of 20 characters.
  Header c;
  c.consigneeAddress = "null";
  c.recipientIe = c.shipperIe = "'" + std::string(20, '9') + "'";
  EXPECT_EQ(valueOf(writeCall(db, "EXEC SP_512_INC_NF_DEST_PA " + c.list()), "Docto_Transporte_ID"),
            Variant(8));
}

TEST(RefdbDocumentInsert, RefusesAndWritesNothing) {
  Database db;
  const std::vector<Rows> before = registrationRows(db);
  for (const HeaderCase& c : headerRefusals()) {
    SCOPED_TRACE(c.what);
    Header h;
    c.change(h);
    drivers::ResultSet answer = writeCall(db, "EXEC SP_512_INC_NF_DEST_PA " + h.list());
    expectRefused(answer, c.message);
    EXPECT_EQ(valueOf(answer, "Docto_Transporte_ID"), kNull);
    EXPECT_EQ(registrationRows(db), before);
  }
}

TEST(RefdbDocumentAlter, ReplacesTheHeaderOfThatDocumentOnly) {
  Database db;
  FixedClock clock({2025, 3, 18, 10, 0, 0});
  const Rows others = db.query(
                            "SELECT * FROM DOCTO_TRANSPORTE WHERE DOCTO_TRANSPORTE_ID <> 3 "
                            "ORDER BY DOCTO_TRANSPORTE_ID")
                          .rows;
  Header h;
  h.recipientAddress = "5";
  h.shipperAddress = "4";
  h.booking = "14";
  h.redispatch = "'N'";
  h.consignee = h.consigneeAddress = "null";
  h.recipientIe = "null";
  h.shipperIe = "'110.042.490.114'";
  h.user = "9";
  h.origin = "3";
  h.destination = "1";
  drivers::ResultSet answer = writeCall(db, "EXEC SP_512_ALT_NF_DEST_PA 3, " + h.list());
  EXPECT_EQ(upperNames(answer.columns),
            upperNames((std::vector<std::string>{"retorno", "Msg_Ret"})));
  expectAccepted(answer);
  EXPECT_EQ(documentRow(db, 3),
            (Rows{{5, 4, 14, "N", kNull, kNull, kNull, "110.042.490.114", 9, 3, 1}}));
  // Totals, CTAC and the date of inclusion stay.
  EXPECT_EQ(db.query("SELECT PESO_TOTAL, NUM_VOLUMES_TOTAL, FLAG_CTAC_EMITIDO, DATA_INCLUSAO, "
                     "DATA_ALTERACAO FROM DOCTO_TRANSPORTE WHERE DOCTO_TRANSPORTE_ID = 3")
                .rows,
            (Rows{{120.75, 4, "N", "2024-11-05 10:35:00", "2025-03-18 10:00:00"}}));
  EXPECT_EQ(db.query("SELECT * FROM DOCTO_TRANSPORTE WHERE DOCTO_TRANSPORTE_ID <> 3 ORDER BY "
                     "DOCTO_TRANSPORTE_ID")
                .rows,
            others);
}

TEST(RefdbDocumentAlter, RefusesAndChangesNothing) {
  std::vector<std::pair<std::string, HeaderCase>> cases = {
      {"99", {"unknown document", [](Header&) {}, kNoDocument}},
      {"null", {"no document", [](Header&) {}, kNoDocument}},
      {"4",
       {"a document with its CTAC", [](Header&) {},
        "CTAC já emitido para este documento de transporte. Não é permitido alterá-lo."}},
  };
  for (const HeaderCase& c : headerRefusals()) cases.push_back({"3", c});
  Database db;
  const std::vector<Rows> before = registrationRows(db);
  for (const auto& [document, c] : cases) {
    SCOPED_TRACE(c.what);
    Header h;
    c.change(h);
    expectRefused(writeCall(db, "EXEC SP_512_ALT_NF_DEST_PA " + document + ", " + h.list()),
                  c.message);
    EXPECT_EQ(registrationRows(db), before);
  }
}

// ---- SP_512_INC_DOCTO_SOL_CONT_PA, SP_512_INC_AGEND_FRAC_DOCTO_PA ------------------------------

// The two links of a transport document: to a request and to a scheduling.
struct Link {
  const char* procedure;
  const char* table;
  const char* key;
  const char* owner;  // the column of the request or scheduling
  std::string arguments(const std::string& document, const std::string& owner) const {
    const bool request = std::string(table) == "DOCTO_TRANSP_SOLICIT_CONTAINER";
    return std::string("EXEC ") + procedure + " " +
           (request ? document + ", " + owner : owner + ", " + document) + ", 7";
  }
};
const Link kLinks[] = {
    {"SP_512_INC_DOCTO_SOL_CONT_PA", "DOCTO_TRANSP_SOLICIT_CONTAINER",
     "DOCTO_TRANSP_SOLICIT_CONTAINER_ID", "SOLICIT_EMBARQUE_CONTAINER_ID"},
    {"SP_512_INC_AGEND_FRAC_DOCTO_PA", "AGEND_FRAC_DOCTO_TRANSP", "AGEND_FRAC_DOCTO_TRANSP_ID",
     "AGENDAMENTO_FRAC_ID"},
};

TEST(RefdbDocumentLinks, ADocumentIsLinkedOnce) {
  for (const Link& link : kLinks) {
    SCOPED_TRACE(link.procedure);
    Database db;
    FixedClock clock({2025, 3, 16, 9, 0, 0});
    const long links = test::countOf(db, link.table);
    const std::string select = std::string("SELECT ") + link.owner +
                               ", DOCTO_TRANSPORTE_ID, USUARIO_INTERNET_ID, DATA_INCLUSAO FROM " +
                               link.table + " WHERE " + link.key + " = ";

    // Document 3 to request or scheduling 2: a new link.
    drivers::ResultSet answer = writeCall(db, link.arguments("3", "2"));
    EXPECT_EQ(upperNames(answer.columns),
              upperNames((std::vector<std::string>{"retorno", "Msg_Ret", link.key})));
    const Variant id = valueOf(answer, link.key);
    EXPECT_EQ(answer.rows.at(0), (std::vector<Variant>{0, kNull, static_cast<int>(links) + 1}));
    EXPECT_EQ(db.query(select + toText(id)).rows, (Rows{{2, 3, 7, "2025-03-16 09:00:00"}}));

    // Again: the same link, no second row.
    EXPECT_EQ(writeCall(db, link.arguments("3", "2")).rows.at(0),
              (std::vector<Variant>{0, kNull, id}));
    EXPECT_EQ(test::countOf(db, link.table), links + 1);

    // A link of the demo is answered as it is.
    const std::string demo = link.key[0] == 'D' ? "1" : "5";  // document 1 or 5
    const Rows stored = db.query(select + "1").rows;
    EXPECT_EQ(writeCall(db, link.arguments(demo, "1")).rows.at(0),
              (std::vector<Variant>{0, kNull, 1}));
    EXPECT_EQ(db.query(select + "1").rows, stored);
    EXPECT_EQ(test::countOf(db, link.table), links + 1);
  }
}

TEST(RefdbDocumentLinks, RefusesAndWritesNothing) {
  struct Case {
    std::string document, owner;
    std::string message;  // the owner's message: empty
  } cases[] = {
      {"99", "1", kNoDocument}, {"null", "1", kNoDocument}, {"99", "99", kNoDocument},
      {"3", "99", ""},          {"3", "null", ""},
  };
  for (const Link& link : kLinks) {
    Database db;
    const std::vector<Rows> before = registrationRows(db);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(link.procedure) + " " + c.document + ", " + c.owner);
      drivers::ResultSet answer = writeCall(db, link.arguments(c.document, c.owner));
      const bool request = std::string(link.table) == "DOCTO_TRANSP_SOLICIT_CONTAINER";
      expectRefused(answer,
                    !c.message.empty() ? c.message : (request ? kNoRequest : kNoScheduling));
      EXPECT_EQ(valueOf(answer, link.key), kNull);
      EXPECT_EQ(registrationRows(db), before);
    }
  }
}

// ---- SP_512_ATU_CONSIG_NF_PA -----------------------------------------------------------------

const std::string kConsignee = "EXEC SP_512_ATU_CONSIG_NF_PA ";

// Re-dispatch flag and consignee of the requests, the schedulings and the documents.
Rows redispatch(Database& db) {
  return db
      .query(
          "SELECT 'S', SOLICIT_EMBARQUE_CONTAINER_ID, FLAG_REDESPACHAR, CONSIGNATARIO_ID, "
          "END_CONSIGNATARIO_ID, DATA_ALTERACAO FROM SOLICIT_EMBARQUE_CONTAINER "
          "UNION ALL SELECT 'A', AGENDAMENTO_FRAC_ID, FLAG_REDESPACHAR, CONSIGNATARIO_ID, "
          "END_CONSIGNATARIO_ID, DATA_ALTERACAO FROM AGENDAMENTO_FRAC "
          "UNION ALL SELECT 'D', DOCTO_TRANSPORTE_ID, FLAG_REDESPACHAR, CONSIGNATARIO_ID, "
          "END_CONSIGNATARIO_ID, DATA_ALTERACAO FROM DOCTO_TRANSPORTE ORDER BY 1, 2")
      .rows;
}

TEST(RefdbConsignee, GoesOnTheRequestOrSchedulingAndItsDocuments) {
  const Variant now = "2025-03-17 14:00:00";
  const Variant r1 = "2024-11-05 10:40:00";  // request 1's last change in the demo
  // Rows of redispatch() in the demo, each case states the rows that change.
  const Rows demo = {{"A", 1, "N", kNull, kNull, kNull}, {"A", 2, "N", kNull, kNull, kNull},
                     {"D", 1, "S", 4, 4, kNull},         {"D", 2, "S", 4, 4, kNull},
                     {"D", 3, "S", 4, 4, kNull},         {"D", 4, "N", kNull, kNull, kNull},
                     {"D", 5, "N", kNull, kNull, kNull}, {"S", 1, "S", 4, 4, r1},
                     {"S", 2, "N", kNull, kNull, kNull}};
  struct Case {
    std::string arguments;
    std::vector<std::pair<int, std::vector<Variant>>> changed;  // row of demo, new row
  } cases[] = {
      // Request 1 and its documents 1 to 3: recipient 2 at its Recife address.
      {"1, 2, 5, 'N', null",
       {{2, {"D", 1, "N", 2, 5, now}},
        {3, {"D", 2, "N", 2, 5, now}},
        {4, {"D", 3, "N", 2, 5, now}},
        {7, {"S", 1, "N", 2, 5, now}}}},
      // A request given wins over the scheduling, known or not.
      {"2, 4, 4, 'S', 1", {{5, {"D", 4, "S", 4, 4, now}}, {8, {"S", 2, "S", 4, 4, now}}}},
      {"2, 4, 4, 'S', 99", {{5, {"D", 4, "S", 4, 4, now}}, {8, {"S", 2, "S", 4, 4, now}}}},
      // Without a request: scheduling 1 and its document 5.
      {"null, 4, 4, 's', 1", {{0, {"A", 1, "s", 4, 4, now}}, {6, {"D", 5, "s", 4, 4, now}}}},
      // A scheduling without documents.
      {"null, 4, null, 'S', 2", {{1, {"A", 2, "S", 4, kNull, now}}}},
      // No re-dispatch: everything emptied.
      {"1, null, null, null, null",
       {{2, {"D", 1, kNull, kNull, kNull, now}},
        {3, {"D", 2, kNull, kNull, kNull, now}},
        {4, {"D", 3, kNull, kNull, kNull, now}},
        {7, {"S", 1, kNull, kNull, kNull, now}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Database db;
    FixedClock clock({2025, 3, 17, 14, 0, 0});
    ASSERT_EQ(redispatch(db), demo);
    EXPECT_EQ(upperNames(writeCall(db, kConsignee + c.arguments).columns),
              upperNames({"retorno", "Msg_Ret"}));
    Rows expected = demo;
    for (const auto& [row, values] : c.changed) expected.at(row) = values;
    EXPECT_EQ(redispatch(db), expected);
  }
}

TEST(RefdbConsignee, RefusesAndChangesNothing) {
  struct Case {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"null, 4, 4, 'S', null", kNeitherRequestNorScheduling},
      {"99, 4, 4, 'S', 1", kNoRequest},
      {"null, 4, 4, 'S', 99", kNoScheduling},
      {"1, 99, null, 'S', null", kNoConsignee},
      {"1, 4, 2, 'S', null", kNotConsigneesAddress},
      {"1, null, 4, 'S', null", kNotConsigneesAddress},
      {"null, 4, 99, 'S', 1", kNotConsigneesAddress},
  };
  Database db;
  const std::vector<Rows> before = registrationRows(db);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    expectRefused(writeCall(db, kConsignee + c.arguments), c.message);
    EXPECT_EQ(registrationRows(db), before);
  }
}

// ---- SP_512_ATU_STATUS_NF_PA -----------------------------------------------------------------

const std::string kStatus = "EXEC SP_512_ATU_STATUS_NF_PA ";

// STATUS_NF of the requests, the schedulings and the invoices.
Rows statuses(Database& db) {
  return db
      .query(
          "SELECT 'S', SOLICIT_EMBARQUE_CONTAINER_ID, STATUS_NF FROM SOLICIT_EMBARQUE_CONTAINER "
          "UNION ALL SELECT 'A', AGENDAMENTO_FRAC_ID, STATUS_NF FROM AGENDAMENTO_FRAC "
          "UNION ALL SELECT 'N', NOTA_FISCAL_ID, STATUS_NF FROM NOTA_FISCAL ORDER BY 1, 2")
      .rows;
}

TEST(RefdbInvoiceStatus, CWithLinkedInvoicesSWithout) {
  // Every status is first set to 'X', so that each case shows what it refreshed. Request 1 has
  // invoices 1 to 3, request 2 invoice 4, scheduling 1 invoice 5, scheduling 2 none.
  struct Case {
    std::string setup;
    std::string arguments;
    Rows statuses;  // requests A1, A2, invoices N1 to N5, requests S1, S2 (and new ones)
  } cases[] = {
      {"",
       "1, null",
       {{"A", 1, "X"},
        {"A", 2, "X"},
        {"N", 1, "C"},
        {"N", 2, "C"},
        {"N", 3, "C"},
        {"N", 4, "X"},
        {"N", 5, "X"},
        {"S", 1, "C"},
        {"S", 2, "X"}}},
      {"",
       "null, 1",
       {{"A", 1, "C"},
        {"A", 2, "X"},
        {"N", 1, "X"},
        {"N", 2, "X"},
        {"N", 3, "X"},
        {"N", 4, "X"},
        {"N", 5, "C"},
        {"S", 1, "X"},
        {"S", 2, "X"}}},
      {"",
       "2, 2",
       {{"A", 1, "X"},
        {"A", 2, "S"},
        {"N", 1, "X"},
        {"N", 2, "X"},
        {"N", 3, "X"},
        {"N", 4, "C"},
        {"N", 5, "X"},
        {"S", 1, "X"},
        {"S", 2, "C"}}},
      // Documents without invoices do not count: document 6 has none.
      {"INSERT INTO DOCTO_TRANSPORTE (DOCTO_TRANSPORTE_ID, END_REMETENTE_ID, END_DESTINATARIO_ID) "
       "VALUES (6, 1, 2); INSERT INTO AGEND_FRAC_DOCTO_TRANSP (AGENDAMENTO_FRAC_ID, "
       "DOCTO_TRANSPORTE_ID) VALUES (2, 6); INSERT INTO SOLICIT_EMBARQUE_CONTAINER "
       "(SOLICIT_EMBARQUE_CONTAINER_ID, BOOKING_ID, STATUS_NF) VALUES (3, 11, 'X'); INSERT INTO "
       "DOCTO_TRANSP_SOLICIT_CONTAINER (DOCTO_TRANSPORTE_ID, SOLICIT_EMBARQUE_CONTAINER_ID) "
       "VALUES (6, 3)",
       "3, 2",
       {{"A", 1, "X"},
        {"A", 2, "S"},
        {"N", 1, "X"},
        {"N", 2, "X"},
        {"N", 3, "X"},
        {"N", 4, "X"},
        {"N", 5, "X"},
        {"S", 1, "X"},
        {"S", 2, "X"},
        {"S", 3, "S"}}},
      // The last invoice of request 2 gone: no invoices left.
      {"DELETE FROM NOTA_FISCAL WHERE NOTA_FISCAL_ID = 4",
       "2, null",
       {{"A", 1, "X"},
        {"A", 2, "X"},
        {"N", 1, "X"},
        {"N", 2, "X"},
        {"N", 3, "X"},
        {"N", 5, "X"},
        {"S", 1, "X"},
        {"S", 2, "S"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Database db;
    if (!c.setup.empty()) db.exec(c.setup);
    db.exec("UPDATE SOLICIT_EMBARQUE_CONTAINER SET STATUS_NF = 'X'");
    db.exec("UPDATE AGENDAMENTO_FRAC SET STATUS_NF = 'X'");
    db.exec("UPDATE NOTA_FISCAL SET STATUS_NF = 'X'");
    const Rows dates = db.query(
                             "SELECT DATA_ALTERACAO FROM SOLICIT_EMBARQUE_CONTAINER UNION ALL "
                             "SELECT DATA_ALTERACAO FROM AGENDAMENTO_FRAC")
                           .rows;
    drivers::ResultSet answer = writeCall(db, kStatus + c.arguments);
    EXPECT_EQ(upperNames(answer.columns),
              upperNames((std::vector<std::string>{"retorno", "Msg_Ret"})));
    expectAccepted(answer);
    EXPECT_EQ(statuses(db), c.statuses);
    EXPECT_EQ(db.query("SELECT DATA_ALTERACAO FROM SOLICIT_EMBARQUE_CONTAINER UNION ALL "
                       "SELECT DATA_ALTERACAO FROM AGENDAMENTO_FRAC")
                  .rows,
              dates);
  }
}

TEST(RefdbInvoiceStatus, RefusesAndChangesNothing) {
  struct Case {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"null, null", kNeitherRequestNorScheduling},
      {"99, null", kNoRequest},
      {"null, 99", kNoScheduling},
      {"99, 1", kNoRequest},
      {"1, 99", kNoScheduling},
  };
  Database db;
  db.exec("UPDATE SOLICIT_EMBARQUE_CONTAINER SET STATUS_NF = 'X'");
  db.exec("UPDATE NOTA_FISCAL SET STATUS_NF = 'X'");
  const std::vector<Rows> before = registrationRows(db);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    expectRefused(writeCall(db, kStatus + c.arguments), c.message);
    EXPECT_EQ(registrationRows(db), before);
  }
}

// ---- Failures half-way -----------------------------------------------------------------------

TEST(RefdbRegistrationFailure, AWriteThatFailsHalfWayLeavesNothingOfTheCall) {
  // Each call writes a first table and then fails on a later write: the first write is undone
  // with it, no refusal is left behind, and the next call works.
  struct Case {
    std::string event, table;  // the write that fails
    std::string call;
  } cases[] = {
      {"UPDATE", "DOCTO_TRANSPORTE", "EXEC SP_512_ATU_CONSIG_NF_PA 1, 2, 5, 'N', null"},
      {"UPDATE", "DOCTO_TRANSPORTE", "EXEC SP_512_ATU_CONSIG_NF_PA null, 4, 4, 'S', 1"},
      {"UPDATE", "NOTA_FISCAL", "EXEC SP_512_ATU_STATUS_NF_PA 1, 1"},
      {"DELETE", "NOTA_FISCAL", "EXEC SP_512_EXC_NF_PA 1, 7"},
      {"DELETE", "DOCTO_TRANSPORTE", "EXEC SP_512_EXC_NF_PA 5, 7"},
      {"UPDATE", "NOTA_FISCAL_EDI", "EXEC SP_512_EXC_NF_PA 1, 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Database db;
    db.exec("UPDATE SOLICIT_EMBARQUE_CONTAINER SET STATUS_NF = 'X'");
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
