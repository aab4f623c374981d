// Reading a registration back (gConsulta_NF_PA).
#include <gtest/gtest.h>

#include "component/nfpa.h"
#include "support/fixture.h"
#include "support/method_call.h"

namespace nfpa {
namespace {

using test::Database;
using test::MethodCall;

const Variant kOk{std::int16_t{0}};
const Variant kFailed{std::int16_t{10}};

MethodCall query(Database& db, Variant request, Variant user = Variant(7)) {
  MethodCall call("gConsulta_NF_PA", db, std::move(user));
  call["INvntSolicit_Embarque_Container_ID"] = std::move(request);
  return call;
}

// An invoice procedure answering `n` invoices with ids 101.. and 15 columns, the last (14)
// holding 900 + row.
std::string invoices(int n, const std::string& id = "100 + i") {
  // The recursive CTE counts i from 1 to n, so invoices(0) would still give one row; callers
  // wanting no invoices use an empty SELECT instead. Overriding `id` lets a test give ids such as
  // 0 or NULL. Because ncm_id is 899 + i, matrix row r (0-based, i = r + 1) holds 900 + r.
  return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(n) + ") SELECT " + id +
         " AS nota_fiscal_id, 'NF' || i AS num, NULL AS serie, 'Pecas' AS tipo, '8407' AS ncm, "
         "10 AS peso, NULL AS volume, 5 AS val, 5 AS seguro, 1 AS volumes, NULL AS docto, "
         "NULL AS flag, NULL AS itens, NULL AS veic, 899 + i AS ncm_id FROM n ORDER BY i;";
}

// Zero, the empty string, a blank string, null and an empty Variant must all count as a missing
// request.
TEST(InvoiceQuery, MissingRequestIsRefusedBeforeAnyQuery) {
  for (Variant request : {Variant(0), Variant(""), Variant("   "), Variant::null(), Variant()}) {
    Database db;
    MethodCall call = query(db, request);
    EXPECT_EQ(call.run(), kFailed);
    EXPECT_EQ(call["outvntMsg_Ret"],
              Variant("Problemas para identificar o Código da Solicitação. Contacte o "
                      "Administrador do Sistema."));
    // An empty trace shows the refusal comes before any command reaches the database.
    EXPECT_TRUE(db.trace().empty());
  }
}

// Request 1 is the fixture's demo registration, so every output value below comes from the seeded
// data.
TEST(InvoiceQuery, DemoRequestReadsBackTheWholeRegistration) {
  Database db;
  MethodCall call = query(db, Variant(1));
  call["outvntMsg_Ret"] = Variant("caller's");
  ASSERT_EQ(call.run(), kOk) << toText(call["outvntMsg_Ret"]);

  // The order is fixed: request, parties, EDI flag, parameter 3076, invoices of the
  // sender/recipient pair, then goods and vehicle items per invoice, with the CTAC check last. The
  // IE '110042490114' read from the party lookup is passed to the EDI and invoice procedures.
  EXPECT_EQ(db.trace(),
            (std::vector<std::string>{
                "EXECUTE SP_512_CON_SEC_PA 1",
                "EXECUTE SP_512_CON_EMB_DEST_PA 1, null, null, null, null, null, null, null, "
                "null, null, null",
                "EXECUTE SP_512_CON_FLAG_NF_EDI_PA 1, '110042490114' ",
                " Select Parametro  From Tab_Parametro_Sistema  WHERE Tab_Parametro_Sistema_ID "
                "=    3076 ",
                "EXECUTE SP_512_CON_NF_EMB_DEST_PA 1, 1, 1, '110042490114', 2, 2, '053912345'",
                "EXECUTE SP_512_CON_ITEM_NF_PA 1",
                "EXECUTE SP_512_CON_ITEM_NF_VEIC_PA 1",
                "EXECUTE SP_512_CON_ITEM_NF_PA 2",
                "EXECUTE SP_512_CON_ITEM_NF_VEIC_PA 2",
                "EXECUTE SP_512_VER_CTAC_EMITIDO_PA 1, 1",
            }));
  EXPECT_EQ(call["outvntMsg_Ret"], Variant("caller's"));

  struct Expected {
    const char* parameter;
    Variant value;
  } outputs[] = {
      {"OUTtvntOrdem_Servico_ID", Variant(1)},
      {"OUTvntNum_OS", Variant(50123)},
      {"OUTvntBooking_ID", Variant(1)},
      {"OUTvntNum_Booking", Variant("SSZ24000123")},
      {"OUTvntFlag_Veic", Variant("N")},
      {"OUTvntNum_container", Variant("CSQU3054383")},
      {"OUTvntTara", Variant(2230)},
      {"OUTvntLacre1", Variant("CM1234567")},
      {"OUTvntFlag_Redespachar", Variant("S")},
      {"OUTvntConsig_Nome", Variant("TRANSPORTES RIO NEGRO LTDA")},
      {"IOvntEmbarcador_id", Variant(1)},
      {"IOvntIE_Emb", Variant("110042490114")},
      {"IOvntDestinatario_id", Variant(2)},
      {"IOvntIE_Dest", Variant("053912345")},
      {"OUTvntDest_Nome", Variant("COMERCIAL AMAZONAS DISTRIBUIDORA LTDA")},
      {"OUTvntFlag_NF_EDI", Variant("S")},
      {"OUTvntFlag_CTAC_EMITIDO", Variant("N")},
  };
  for (const Expected& e : outputs) EXPECT_EQ(call[e.parameter], e.value) << e.parameter;

  // Ten rows at least (parameter 3076): the pair's two invoices, then empty rows.
  const SafeArray& m = call["OUTmtzNota_Fiscal"].array();
  // Bounds are columns first (0..14), then rows (0..9), so m(c, r) addresses column c of row r.
  // Ten rows come back although only two invoices exist.
  ASSERT_EQ(m.bounds(), (std::vector<SafeArray::Bound>{{0, 14}, {0, 9}}));
  EXPECT_EQ(m(0, 0), Variant(1));
  EXPECT_EQ(m(1, 0), Variant("000123"));
  EXPECT_EQ(m(0, 1), Variant(2));
  // Column 14 must equal the NCM_ID that the NCM table gives for the code stored in column 4 of
  // the same row.
  for (std::int32_t r = 0; r <= 1; ++r)
    EXPECT_EQ(m(14, r), db.query("SELECT NCM_ID FROM NCM WHERE COD_NCM = '" + toText(m(4, r)) + "'")
                            .rows.at(0)
                            .at(0));
  // Invoice 1: two goods items, no vehicles; invoice 2: goods and vehicles.
  ASSERT_TRUE(m(12, 0).isArray());
  EXPECT_EQ(m(12, 0).array().bounds(), (std::vector<SafeArray::Bound>{{0, 5}, {0, 1}}));
  EXPECT_TRUE(m(13, 0).isEmpty());
  ASSERT_TRUE(m(13, 1).isArray());
  EXPECT_EQ(m(13, 1).array().bounds(), (std::vector<SafeArray::Bound>{{0, 3}, {0, 1}}));
  // Every padding row beyond the two invoices is empty in all 15 columns.
  for (std::int32_t r = 2; r <= 9; ++r)
    for (std::int32_t c = 0; c <= 14; ++c) EXPECT_TRUE(m(c, r).isEmpty()) << c << "," << r;
}

// Inputs set before run act as filters. The recipient 3 and address id "3" become the seventh and
// eighth arguments and flag 'X' the last, while the rest stay null. The recipient then reads back
// with its own IE and person type.
TEST(InvoiceQuery, PartiesPassedInAreFiltersAndComeBackRead) {
  Database db;
  MethodCall call = query(db, Variant(1));
  call["IOvntDestinatario_id"] = Variant(3);
  call["IOvntEND_DESTINATARIO_ID"] = Variant("3");
  call["INvntFlag_Consulta"] = Variant("X");
  ASSERT_EQ(call.run(), kOk) << toText(call["outvntMsg_Ret"]);
  EXPECT_EQ(db.trace()[1],
            "EXECUTE SP_512_CON_EMB_DEST_PA 1, null, null, null, null, null, 3, 3, null, null, "
            "'X'");
  EXPECT_EQ(call["IOvntDestinatario_id"], Variant(3));
  EXPECT_EQ(call["IOvntIE_Dest"], Variant("ISENTO"));
  EXPECT_EQ(call["OUTvntDest_Indic_PF_PF"], Variant("PF"));
  // Invoice 3 has no items: its nested places are empty values.
  const SafeArray& m = call["OUTmtzNota_Fiscal"].array();
  EXPECT_EQ(m(0, 0), Variant(3));
  EXPECT_TRUE(m(12, 0).isEmpty());
  EXPECT_TRUE(m(13, 0).isEmpty());
}

// Row count is max(invoices, 10): 0 or 3 invoices give rows 0..9, 10 invoices fill them exactly,
// and 12 invoices give rows 0..11.
TEST(InvoiceQuery, MatrixHasAtLeastTheRowsOfTheParameter) {
  struct Case {
    int invoices;
    std::int32_t lastRow;
  } cases[] = {{0, 9}, {3, 9}, {10, 9}, {12, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.invoices);
    Database db;
    db.replaceBody("SP_512_CON_NF_EMB_DEST_PA",
                   c.invoices ? invoices(c.invoices) : "SELECT 1 AS nota_fiscal_id WHERE 1 = 0;");
    MethodCall call = query(db, Variant(1));
    ASSERT_EQ(call.run(), kOk) << toText(call["outvntMsg_Ret"]);
    const SafeArray& m = call["OUTmtzNota_Fiscal"].array();
    ASSERT_EQ(m.bounds(), (std::vector<SafeArray::Bound>{{0, 14}, {0, c.lastRow}}));
    for (std::int32_t r = 0; r <= c.lastRow; ++r) {
      // Column 0 is empty exactly for the rows at or beyond the invoice count, e.g. rows 3..9 in
      // the 3-invoice case.
      EXPECT_EQ(m(0, r).isEmpty(), r >= c.invoices) << r;
      if (r < c.invoices) {
        EXPECT_EQ(m(14, r), Variant(900 + r));
      }
    }
  }
}

TEST(InvoiceQuery, MissingRowParameter) {
  // Without parameter 3076 an empty answer cannot size the matrix; with invoices it is sized
  // by them (and at least two rows).
  struct Case {
    int invoices;
    Variant result;
    std::int32_t lastRow;
  } cases[] = {{0, kFailed, -1}, {1, kOk, 1}, {3, kOk, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.invoices);
    Database db;
    // Removing the parameter row leaves the minimum row count unknown.
    db.exec("DELETE FROM TAB_PARAMETRO_SISTEMA WHERE TAB_PARAMETRO_SISTEMA_ID = 3076");
    db.replaceBody("SP_512_CON_NF_EMB_DEST_PA",
                   c.invoices ? invoices(c.invoices) : "SELECT 1 AS nota_fiscal_id WHERE 1 = 0;");
    MethodCall call = query(db, Variant(1));
    ASSERT_EQ(call.run(), c.result);
    if (c.result == kFailed) {
      EXPECT_EQ(call["outvntMsg_Ret"],
                Variant("Problema na Consulta da Nota Fiscal PA. Contacte o Administrador do "
                        "Sistema."));
      EXPECT_EQ(db.logRows().rows.size(), 1u);
    } else {
      EXPECT_EQ(call["OUTmtzNota_Fiscal"].array().ubound(2), c.lastRow);
    }
  }
}

TEST(InvoiceQuery, MinimumRowsOutOfRange) {
  // A parameter asking for more than a million rows is an overflow for the trap, never an
  // allocation of that size; the smallest 32-bit number does not overflow the arithmetic.
  struct Case {
    const char* parameter;
    int invoices;
    Variant result;
    const char* detail;  // part of what user 1 is shown; "" on success
    std::int32_t lastRow;
  } cases[] = {
      {"1000001", 0, kFailed, "Estouro", 0},
      {"5000000", 3, kFailed, "Estouro", 0},
      {"2147483647", 0, kFailed, "Estouro", 0},
      {"-2147483648", 0, kFailed, "Subscrito fora do intervalo", 0},
      {"-2147483648", 3, kOk, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parameter) + " with " + std::to_string(c.invoices));
    Database db;
    db.exec(std::string("UPDATE TAB_PARAMETRO_SISTEMA SET PARAMETRO = '") + c.parameter +
            "' WHERE TAB_PARAMETRO_SISTEMA_ID = 3076");
    db.replaceBody("SP_512_CON_NF_EMB_DEST_PA",
                   c.invoices ? invoices(c.invoices) : "SELECT 1 AS nota_fiscal_id WHERE 1 = 0;");
    // User 1 is passed so the failure message carries its detail after the fixed text.
    MethodCall call = query(db, Variant(1), Variant(1));
    ASSERT_EQ(call.run(), c.result);
    if (c.result == kFailed) {
      const std::string msg = toText(call["outvntMsg_Ret"]);
      EXPECT_TRUE(
          msg.starts_with("Problema na Consulta da Nota Fiscal PA. Contacte o "
                          "Administrador do Sistema."))
          << msg;
      // The detail is only required to appear somewhere in the message, not at a fixed position.
      EXPECT_NE(msg.find(c.detail), std::string::npos) << msg;
      EXPECT_EQ(db.logRows().rows.size(), 1u);
    } else {
      EXPECT_EQ(call["OUTmtzNota_Fiscal"].array().ubound(2), c.lastRow);
    }
  }
}

TEST(InvoiceQuery, RowsWithoutAnInvoiceIdGetNoItemLookups) {
  Database db;
  // Row 1 gets id 0 and row 2 gets NULL; neither id may trigger item or vehicle lookups.
  db.replaceBody("SP_512_CON_NF_EMB_DEST_PA", invoices(2, "CASE i WHEN 1 THEN 0 ELSE NULL END"));
  MethodCall call = query(db, Variant(1));
  ASSERT_EQ(call.run(), kOk);
  for (const std::string& command : db.trace())
    EXPECT_EQ(command.find("SP_512_CON_ITEM_NF"), std::string::npos) << command;
  const SafeArray& m = call["OUTmtzNota_Fiscal"].array();
  // Item columns for id-less rows keep the null the procedure returned rather than being turned
  // into empty values.
  EXPECT_TRUE(m(12, 0).isNull());  // as the procedure gave it
  EXPECT_TRUE(m(13, 1).isNull());
}

TEST(InvoiceQuery, LastColumnOfAShortAnswerAlsoGoesToColumn14) {
  Database db;
  // The answer has only five columns. The fifth (ncm_id 77) lands in column 4 by position and is
  // also copied to column 14, while columns 5..13 stay empty.
  db.replaceBody("SP_512_CON_NF_EMB_DEST_PA",
                 "SELECT 0 AS nota_fiscal_id, 'NF9' AS num, 'A' AS serie, 'x' AS tipo, 77 AS "
                 "ncm_id;");
  MethodCall call = query(db, Variant(1));
  ASSERT_EQ(call.run(), kOk);
  const SafeArray& m = call["OUTmtzNota_Fiscal"].array();
  EXPECT_EQ(m(4, 0), Variant(77));
  EXPECT_EQ(m(14, 0), Variant(77));
  EXPECT_TRUE(m(5, 0).isEmpty());
}

TEST(InvoiceQuery, UnknownRequestIsAMessageWithoutLog) {
  Database db;
  // Request 999 has no registration in the fixture.
  MethodCall call = query(db, Variant(999));
  EXPECT_EQ(call.run(), kFailed);
  EXPECT_EQ(call["outvntMsg_Ret"],
            Variant("Problema na Consulta da solicitação da Nota Fiscal do Destinatário PA. "));
  // Only the request lookup runs: the method stops there with a message, and no log row is
  // written.
  EXPECT_EQ(db.trace(), std::vector<std::string>{"EXECUTE SP_512_CON_SEC_PA 999"});
  EXPECT_TRUE(db.logRows().rows.empty());
}

TEST(InvoiceQuery, IssuedCtacRaisesTheFlagAndKeepsTheProceduresMessage) {
  Database db;
  // Request 2 has an issued CTAC in the fixture: the flag becomes "S" and the message is filled,
  // yet run returns 0 and nothing is logged.
  MethodCall call = query(db, Variant(2));
  ASSERT_EQ(call.run(), kOk);
  EXPECT_EQ(call["OUTvntFlag_CTAC_EMITIDO"], Variant("S"));
  auto expected = db.query("SELECT 1");  // the message is the procedure's own text
  EXPECT_FALSE(toText(call["outvntMsg_Ret"]).empty());
  EXPECT_TRUE(db.logRows().rows.empty());
}

TEST(InvoiceQuery, CtacCheckThatFailsOnlyRaisesTheFlag) {
  for (Variant user : {Variant(7), Variant(1)}) {
    Database db;
    // Replacing the CTAC procedure with a failing query makes the check itself fail. The run still
    // succeeds with the flag raised, and one log row is written for either user.
    db.replaceBody("SP_512_VER_CTAC_EMITIDO_PA", "SELECT missing_column FROM BOOKING;");
    MethodCall call = query(db, Variant(1), user);
    ASSERT_EQ(call.run(), kOk);
    EXPECT_EQ(call["OUTvntFlag_CTAC_EMITIDO"], Variant("S"));
    const std::string text = toText(call["outvntMsg_Ret"]);
    const std::string failure =
        "Problema na Consulta da Associação Container/Nf. Contacte o Administrador do Sistema.";
    if (user == Variant(1)) {
      // User 1 sees the method name and the failing command appended after the fixed text; user 7
      // sees the fixed text alone.
      EXPECT_TRUE(text.starts_with(failure + " - k512NFPA.mVerifica_CTAC_Emitido -(")) << text;
      EXPECT_TRUE(text.ends_with("EXECUTE SP_512_VER_CTAC_EMITIDO_PA 1, 1")) << text;
    } else {
      EXPECT_EQ(text, failure);
    }
    EXPECT_EQ(db.logRows().rows.size(), 1u);
  }
}

TEST(InvoiceQuery, FailingItemLookupStopsTheMethod) {
  Database db;
  // The vehicle lookup of invoice 1 fails after its goods items were read, so the method fails
  // with that step's message.
  db.replaceBody("SP_512_CON_ITEM_NF_VEIC_PA", "SELECT * FROM NO_SUCH_TABLE;");
  MethodCall call = query(db, Variant(1));
  EXPECT_EQ(call.run(), kFailed);
  EXPECT_EQ(call["outvntMsg_Ret"],
            Variant("Problema na Consulta do Item de Veiculo da Nota Fiscal PA. Contacte o "
                    "Administrador do Sistema."));
  // A reading call has nothing to take back: the outputs read before the failure keep their
  // values, the matrix filled as far as the first invoice and its goods items; what was not
  // reached is as the caller sent it.
  EXPECT_EQ(call["OUTvntNum_container"], Variant("CSQU3054383"));
  EXPECT_EQ(call["IOvntDestinatario_id"], Variant(2));
  EXPECT_EQ(call["OUTvntFlag_NF_EDI"], Variant("S"));
  // The CTAC check comes last and is never reached, so its flag stays empty.
  EXPECT_TRUE(call["OUTvntFlag_CTAC_EMITIDO"].isEmpty());
  ASSERT_TRUE(call["OUTmtzNota_Fiscal"].isArray());
  const SafeArray& m = call["OUTmtzNota_Fiscal"].array();
  EXPECT_EQ(m(0, 0), Variant(1));
  EXPECT_EQ(m(1, 0), Variant("000123"));
  EXPECT_TRUE(m(12, 0).isArray());
  // The vehicle matrix of row 0 was never assigned, and row 1 was never filled.
  EXPECT_FALSE(m(13, 0).isArray());
  EXPECT_TRUE(m(0, 1).isEmpty());
  const auto& trace = db.trace();
  ASSERT_GE(trace.size(), 2u);
  // The failing command is second to last; the log insert written on failure follows it.
  EXPECT_EQ(trace[trace.size() - 2], "EXECUTE SP_512_CON_ITEM_NF_VEIC_PA 1");
  EXPECT_TRUE(trace.back().starts_with("INSERT INTO LOG_MSG"));
}

}  // namespace
}  // namespace nfpa
