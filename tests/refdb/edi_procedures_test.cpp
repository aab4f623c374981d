// The reference database's procedures for taking EDI invoices over, called through the engine
// on the demo data: the shipper's pending EDI invoices, the checks of the container before a
// takeover (its recipients, its invoice numbers), the recipient's transport document of an EDI
// invoice, the values of an EDI invoice, and the takeover itself - last, the whole road from
// the listing to the takeover and back by deletion.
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

// One more EDI invoice, pending, with what the listing and the checks look at.
std::string ediInvoice(int id, int shipper, const std::string& registration,
                       const std::string& number) {
  // The registration is spliced into the SQL as written, so callers pass it already quoted or as
  // the word null; only the number is quoted here. Every row gets the same receipt time and no
  // NOTA_FISCAL_ID, so it starts out pending.
  return "INSERT INTO NOTA_FISCAL_EDI (NOTA_FISCAL_EDI_ID, REMETENTE_ID, IE_REMETENTE, "
         "NUM_NOTA_FISCAL, DATA_RECEBIMENTO) VALUES (" +
         std::to_string(id) + ", " + std::to_string(shipper) + ", " + registration + ", '" +
         number + "', '2024-11-09 08:00:00')";
}

// ---- SP_512_CON_NF_PA_EDI --------------------------------------------------------------------

const std::string kList = "EXEC SP_512_CON_NF_PA_EDI ";

// Shipper 1 under the demo's registration answers the two demo EDI invoices, checked column by
// column after upperNames removes any difference in the case of the column names.
TEST(RefdbEdiList, AnswersThePendingEdiInvoicesInTheSelectionsOrder) {
  Database db;
  drivers::ResultSet answer = db.query(kList + "1, '110042490114'");
  EXPECT_EQ(
      upperNames(answer.columns),
      upperNames((std::vector<std::string>{
          "NOTA_FISCAL_EDI_ID", "NUM_NOTA_FISCAL", "SERIE", "DATA_EMISSAO", "DESTINATARIO_ID",
          "END_DESTINATARIO_ID", "IE_DESTINATARIO", "NOME_DESTINATARIO", "CPF_CNPJ_DESTINATARIO",
          "VAL_DECLARADO", "PESO_BRUTO", "NUM_VOLUMES", "VOLUME", "VAL_AVERB_SEGURO"})));
  // Rows come in number order, 000140 before 000141. Where the second row has no recipient
  // registration or insured value, it answers null rather than an empty text or zero.
  EXPECT_EQ(
      answer.rows,
      (Rows{{1, "000140", "1", "2024-11-07 00:00:00", 2, 2, "053912345",
             "COMERCIAL AMAZONAS DISTRIBUIDORA LTDA", "04567890000179", 61000, 1200, 5, 4.1, 61000},
            {2, "000141", "1", "2024-11-07 00:00:00", 3, 3, kNull, "JOSE CARLOS DA SILVA",
             "11144477735", 1890.4, 45.2, 2, 0.3, kNull}}));
}

TEST(RefdbEdiList, TheShippersPendingInvoicesUnderTheRegistrationGiven) {
  // EDI invoices of shipper 1: 1 (000140) and 2 (000141) of the demo; 3 (000139) and 4 (000140
  // again) under a registration written with points and a hyphen, 5 (000100) without a
  // registration, 6 (000120) under 'Isento', 7 (000101) already taken over. 8 is shipper 2's.
  Database db;
  // The registration with points and a hyphen is stored like that, so the listing must strip them
  // to find it under the plain registration.
  db.exec(ediInvoice(3, 1, "'110.042.490-114'", "000139"));
  db.exec(ediInvoice(4, 1, "'110042490114'", "000140"));
  // Passing the bare word null stores no registration at all, which only the cases without a
  // registration list.
  db.exec(ediInvoice(5, 1, "null", "000100"));
  db.exec(ediInvoice(6, 1, "'Isento'", "000120"));
  db.exec(ediInvoice(7, 1, "'110042490114'", "000101"));
  db.exec(ediInvoice(8, 2, "'110042490114'", "000102"));
  // Giving EDI invoice 7 an invoice id takes it over, so no case lists it although its shipper and
  // registration match.
  db.exec("UPDATE NOTA_FISCAL_EDI SET NOTA_FISCAL_ID = 1 WHERE NOTA_FISCAL_EDI_ID = 7");
  struct Case {
    std::string arguments;
    // Only ids are compared, which checks which invoices are answered and their order but none of
    // the other columns.
    std::vector<Variant> ids;  // in the order answered
  } cases[] = {
      // By number, then by id.
      {"1, null", {5, 6, 3, 1, 4, 2}},
      {"1, '110042490114'", {3, 1, 4, 2}},
      {"1, '110.042.490-114'", {3, 1, 4, 2}},
      {"1, ' 110 042 490/114 '", {3, 1, 4, 2}},
      {"1, 'ISENTO'", {6}},
      {"1, 'i.s.e.n.t.o'", {6}},
      {"1, '.-/ '", {5, 6, 3, 1, 4, 2}},
      {"1, '11004249011'", {}},
      {"2, null", {8}},
      {"2, '053912345'", {}},
      {"3, null", {}},
      {"null, '110042490114'", {}},
      {"null, null", {}},
  };
  // All cases read the same database. With no registration, shipper 1's six pending invoices sort
  // by number and then id: 5 (000100), 6 (000120), 3 (000139), 1 and 4 (both 000140, so 1 first),
  // 2 (000141). The registration given is compared with points, hyphens, slashes, blanks and case
  // ignored, so '.-/ ' acts like null. '11004249011', one digit short, matches nothing, so this is
  // not a prefix match.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::vector<Variant> ids;
    // Column 0 is NOTA_FISCAL_EDI_ID, the first of the listing's columns.
    for (const auto& row : db.query(kList + c.arguments).rows) ids.push_back(row.at(0));
    EXPECT_EQ(ids, c.ids);
  }
}

// ---- SP_512_CONSISTE_QTDE_DEST_PA_EDI --------------------------------------------------------

// Arguments: request, recipient ids, booking.
const std::string kRecipients = "EXECUTE SP_512_CONSISTE_QTDE_DEST_PA_EDI ";

// The default of 3 is the limit of booking 1's proposal in the demo, so most cases need only the
// place the message names.
std::string tooMany(const std::string& where, int limit = 3) {
  return "A quantidade de destinatários ultrapassa o máximo de " + std::to_string(limit) +
         " permitido pela proposta comercial para " + where + ".";
}

// New recipient ids count only if they are distinct and not already on the request. For request 1,
// which holds 2 and 3, the list '4' brings the count to 3, which equals the limit and is accepted.
// '4,1' brings it to 4 and is refused. '04,4,03' reads as 4 and 3, so it also counts 3.
TEST(RefdbEdiChecks, RecipientQuantity) {
  // Request 1 holds recipients 2 and 3, request 2 recipient 2; booking 1 (proposal 1) allows 3.
  const std::string container = tooMany("este container");
  // This wording is used only when no request is given and the booking's documents supply the
  // recipients.
  const std::string booking = tooMany("este booking");
  // Alternating 3 and 2 makes 2,999 elements that are all already on request 1, so only the
  // element after them can change the count.
  std::string many;  // 2,999 recipients already there, then party 4
  // For i = 0 the text is "3,", for i = 1 it is "2,", and so on, ending with a comma that the last
  // element follows.
  for (int i = 0; i < 2999; ++i) many += i % 2 ? "2," : "3,";
  struct Case {
    const char* what;
    std::string setup;
    std::string arguments;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"one new recipient reaching the limit", "", "1, '4', null", ""},
      {"two new recipients beyond the limit", "", "1, '4,1', null", container},
      {"recipients already in the container", "", "1, '2,3', null", ""},
      {"a new recipient listed three times", "", "1, '4,4,4', null", ""},
      {"the same id written with a leading zero", "", "1, '04,4,03', null", ""},
      {"elements that are no recipient ids", "", "1, 'x,,4,-1, ', null", ""},
      {"no list", "", "1, null, null", ""},
      {"an empty list", "", "1, '', null", ""},
      {"another request of the booking", "", "2, '3,4', null", ""},
      {"another request of the booking, beyond the limit", "", "2, '3,4,1', null", container},
      // A recipient at a second address is still one recipient.
      {"a recipient at two addresses",
       "INSERT INTO DOCTO_TRANSPORTE (DOCTO_TRANSPORTE_ID, BOOKING_ID, END_REMETENTE_ID, "
       "END_DESTINATARIO_ID) VALUES (6, 1, 1, 5); INSERT INTO DOCTO_TRANSP_SOLICIT_CONTAINER "
       "(DOCTO_TRANSPORTE_ID, SOLICIT_EMBARQUE_CONTAINER_ID) VALUES (6, 1)",
       "1, '4', null", ""},
      {"a lower limit", "UPDATE PROPOSTA_COMERCIAL SET QTDE_MAX_DESTINATARIOS = 2", "1, '4', null",
       tooMany("este container", 2)},
      {"a lower limit already reached, nothing new",
       "UPDATE PROPOSTA_COMERCIAL SET "
       "QTDE_MAX_DESTINATARIOS = 2",
       "1, '3,2', null", ""},
      {"the request's booking wins over the one given", "", "1, '4,1', 14", container},
      // Without a request: the recipients of every document of the booking.
      {"the booking's recipients", "", "null, '4', 1", ""},
      {"the booking's recipients, beyond the limit", "", "null, '1,4', 1", booking},
      {"a booking whose proposal has no limit", "", "null, '1,3,4', 14", ""},
      {"an unknown booking", "", "null, '1,3,4', 99", ""},
      // An unknown request holds nobody; the booking given gives the limit.
      {"an unknown request", "", "99, '1,3,4', 1", ""},
      {"an unknown request, beyond the booking's limit", "", "99, '1,3,4,5', 1", container},
      {"nothing given", "", "null, null, null", ""},
      {"the last of 3,000 elements", "", "1, '" + many + "4', null", ""},
      {"the last of 3,000 elements, beyond the limit", "", "1, '" + many + "1,4', null", container},
  };
  // Each case gets a fresh demo database, because some setups lower the proposal's limit or add a
  // document.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Database db;
    if (!c.setup.empty()) db.exec(c.setup);
    // The argument text is appended to the EXECUTE prefix as is, so each case's arguments must be
    // valid SQL literals in the order request, recipient ids, booking.
    const drivers::ResultSet answer = db.query(kRecipients + c.arguments);
    EXPECT_EQ(upperNames(answer.columns),
              upperNames((std::vector<std::string>{"retorno", "Msg_Ret"})));
    // An empty refusal stands for acceptance. Otherwise the message must be the exact text that
    // tooMany built.
    if (c.refusal.empty())
      expectAccepted(answer);
    else
      expectRefused(answer, c.refusal);
  }
}

// ---- SP_512_CONSISTE_NF_PA_EDI ---------------------------------------------------------------

// Arguments: request, invoice numbers.
const std::string kNumbers = "EXECUTE SP_512_CONSISTE_NF_PA_EDI ";

// The message names the number as it was given in the list, not as it is stored.
std::string onRequest(const std::string& number) {
  return "A Nota Fiscal " + number + " já está cadastrada neste container.";
}

// The numbers are compared as text, not as numbers: '123' does not match 000123 and 'X000123' does
// not match by its ending. Only the invoices of the request given count, not those of other
// requests or of schedulings. In a list, the first number the request holds is the one named.
TEST(RefdbEdiChecks, InvoiceAlreadyOnTheRequest) {
  // Request 1 holds invoices 000123, 000124 and 000125, request 2 000098, scheduling 1 000131.
  std::string many;
  // The 2,999 numbers NF10000 to NF12998 are on no request, so only 000123, which follows them,
  // can be refused.
  for (int i = 0; i < 2999; ++i) many += "NF" + std::to_string(10000 + i) + ",";
  struct Case {
    const char* what;
    std::string arguments;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"a new number", "1, '000140'", ""},
      {"a number of the request", "1, '000124'", onRequest("000124")},
      {"the first of the list that the request holds", "1, '000140,000125,000123'",
       onRequest("000125")},
      {"a number of another request", "1, '000098'", ""},
      {"the number on its own request", "2, '000140,000098'", onRequest("000098")},
      {"a number of a scheduling", "1, '000131'", ""},
      {"a number written differently", "1, '123'", ""},
      {"a number that only ends like one held", "1, 'X000123'", ""},
      {"blanks and empty elements", "1, ', 000140 ,, 000123 ,'", onRequest("000123")},
      {"no request", "null, '000123'", ""},
      {"an unknown request", "99, '000123'", ""},
      {"no numbers", "1, null", ""},
      {"an empty list", "1, ''", ""},
      {"nothing given", "null, null", ""},
      {"a number longer than the search window before it",
       "1, '" + std::string(300, 'X') + ",000125'", onRequest("000125")},
      {"the last of 3,000 numbers", "1, '" + many + "000123'", onRequest("000123")},
  };
  // One database serves every case in order. Its stored numbers are changed only after the loop,
  // so each case sees the demo invoices.
  Database db;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const drivers::ResultSet answer = db.query(kNumbers + c.arguments);
    EXPECT_EQ(upperNames(answer.columns),
              upperNames((std::vector<std::string>{"retorno", "Msg_Ret"})));
    // An empty refusal means the check must accept the call.
    if (c.refusal.empty())
      expectAccepted(answer);
    else
      expectRefused(answer, c.refusal);
  }
  // A number stored with blanks around it is the same number.
  db.exec("UPDATE NOTA_FISCAL SET NUM_NOTA_FISCAL = ' 000123 ' WHERE NOTA_FISCAL_ID = 1");
  // With the stored number padded with blanks, '000123' is still refused, so the stored side is
  // trimmed as well as the list's elements.
  expectRefused(db.query(kNumbers + "1, '000123'"), onRequest("000123"));
}

// ---- SP_512_INC_NF_EDI_DEST_PA ---------------------------------------------------------------

// The arguments, valid as they are: shipper 1 to recipient 2 on booking 1, re-dispatched to
// consignee 4.
struct Header {
  // Each field holds SQL literal text: strings come with their quotes and null is the bare word. A
  // case changes only the field it is about.
  std::string recipientAddress = "2", shipperAddress = "1", booking = "1", redispatch = "'S'",
              consignee = "4", consigneeAddress = "4", recipientIe = "'053912345'",
              shipperIe = "'110042490114'", user = "7";
  std::string call() const {
    // The fields are joined in the procedure's parameter order, so reordering this concatenation
    // shifts every argument.
    return "EXEC SP_512_INC_NF_EDI_DEST_PA " + recipientAddress + ", " + shipperAddress + ", " +
           booking + ", " + redispatch + ", " + consignee + ", " + consigneeAddress + ", " +
           recipientIe + ", " + shipperIe + ", " + user;
  }
};

// The columns of a document, with what the procedure sets by itself.
Rows documentRow(Database& db, int document) {
  // The selected columns follow Header's order first, then the columns the procedure fills by
  // itself: ports, parent, flags, totals and the inclusion time.
  return db
      .query(
          "SELECT END_DESTINATARIO_ID, END_REMETENTE_ID, BOOKING_ID, FLAG_REDESPACHAR, "
          "CONSIGNATARIO_ID, END_CONSIGNATARIO_ID, IE_DESTINATARIO, IE_REMETENTE, "
          "USUARIO_INTERNET_ID, PORTO_ORIGEM_ID, PORTO_DESTINO_ID, DOCTO_TRANSP_PAI_ID, FLAG_EDI, "
          "FLAG_CTAC_EMITIDO, PESO_TOTAL, VAL_MERCADORIA_TOTAL, DATA_INCLUSAO FROM "
          "DOCTO_TRANSPORTE WHERE DOCTO_TRANSPORTE_ID = " +
          std::to_string(document))
      .rows;
}

// Creates a document from the header as given and checks every column written, both for a
// request's header and for a scheduling's.
TEST(RefdbEdiDocumentInsert, WritesTheHeaderAsGivenMarkedAsEdi) {
  Database db;
  // The clock fixes the time the procedure stamps into DATA_INCLUSAO, and now must match it for
  // the row comparisons.
  FixedClock clock({2025, 3, 21, 9, 0, 0});
  const Variant now = "2025-03-21 09:00:00";
  Header h;
  // A registration with a leading blank and points passes the length check and is stored exactly
  // as typed, with nothing stripped.
  h.recipientIe = "' 053.912.345'";
  drivers::ResultSet answer = writeCall(db, h.call());
  // Besides retorno and Msg_Ret, the answer carries the new document's id as a third column.
  EXPECT_EQ(upperNames(answer.columns),
            upperNames((std::vector<std::string>{"retorno", "Msg_Ret", "Docto_Transporte_ID"})));
  // retorno is 0, the message is null and the id is 6, the next one after the demo's documents 1
  // to 5.
  EXPECT_EQ(answer.rows.at(0), (std::vector<Variant>{0, kNull, 6}));
  // The procedure sets FLAG_EDI to 'S' and FLAG_CTAC_EMITIDO to 'N' and leaves the ports, the
  // parent and both totals null.
  EXPECT_EQ(documentRow(db, 6), (Rows{{2, 1, 1, "S", 4, 4, " 053.912.345", "110042490114", 7, kNull,
                                       kNull, kNull, "S", "N", kNull, kNull, now}}));
  // Creating the document does not link it to a request. The road test below links it with a
  // separate call.
  EXPECT_EQ(test::countOf(db, "DOCTO_TRANSP_SOLICIT_CONTAINER WHERE DOCTO_TRANSPORTE_ID = 6"), 0);

  // A scheduling's document: no booking, no re-dispatch; the same pair again is a document of
  // its own; registrations of 20 characters.
  Header s;
  s.recipientAddress = "3";
  // Chained assignment sets all six of these fields to the literal null.
  s.booking = s.redispatch = s.consignee = s.consigneeAddress = s.shipperIe = s.user = "null";
  // Twenty characters is the longest registration accepted; the refusal cases use 21.
  s.recipientIe = "'" + std::string(20, '9') + "'";
  // Two identical calls create documents 7 and 8, so the same recipient and shipper pair is not
  // merged into one document.
  for (int id : {7, 8}) {
    EXPECT_EQ(writeCall(db, s.call()).rows.at(0), (std::vector<Variant>{0, kNull, id}));
    EXPECT_EQ(documentRow(db, id),
              (Rows{{3, 1, kNull, kNull, kNull, kNull, std::string(20, '9'), kNull, kNull, kNull,
                     kNull, kNull, "S", "N", kNull, kNull, now}}));
  }
}

// Every case shares one database and one snapshot, which holds only as long as each refused call
// writes nothing.
TEST(RefdbEdiDocumentInsert, RefusesAndWritesNothing) {
  // Twenty-one characters is one more than the longest registration accepted.
  const std::string ie21 = "'" + std::string(21, '1') + "'";
  struct Case {
    const char* what;
    // Each case starts from a valid default Header and changes only the one or two arguments it
    // tests.
    std::function<void(Header&)> change;
    std::string message;
  } cases[] = {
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
         // The consignee's address is cleared along with it, so the only fault in this case is the
         // unknown consignee.
         h.consignee = "99";
         h.consigneeAddress = "null";
       },
       "Consignatário não cadastrado."},
      {"an address of another party", [](Header& h) { h.consigneeAddress = "2"; },
       "O endereço do consignatário não pertence ao consignatário informado."},
      {"an address without its consignee", [](Header& h) { h.consignee = "null"; },
       "O endereço do consignatário não pertence ao consignatário informado."},
      {"long recipient registration", [ie21](Header& h) { h.recipientIe = ie21; },
       "A Inscrição Estadual do destinatário deve ter no máximo 20 caracteres."},
      {"long shipper registration", [ie21](Header& h) { h.shipperIe = ie21; },
       "A Inscrição Estadual do remetente deve ter no máximo 20 caracteres."},
  };
  Database db;
  const std::vector<Rows> before = registrationRows(db);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Header h;
    c.change(h);
    drivers::ResultSet answer = writeCall(db, h.call());
    expectRefused(answer, c.message);
    // On a refusal the id column is present but null.
    EXPECT_EQ(valueOf(answer, "Docto_Transporte_ID"), kNull);
    EXPECT_EQ(registrationRows(db), before);
  }
}

// ---- SP_512_CON_NOTA_FISCAL_PA_EDI -----------------------------------------------------------

TEST(RefdbEdiInvoiceValues, AnswersWhatTheTakeoverCopies) {
  // EDI invoices 1 and 2 come from the demo. 3 and 4 are added here, and all cases read the same
  // database.
  Database db;
  // EDI invoice 3 came without product type, series or values; 4 was taken over already.
  db.exec(ediInvoice(3, 1, "null", "000150"));
  // Both are added through the same helper, so they have no product type, series or values until
  // the update below.
  db.exec(ediInvoice(4, 1, "null", "000151"));
  // EDI invoice 4 is marked taken over, yet the case for it still answers its values, so this
  // query does not skip invoices already taken over.
  db.exec(
      "UPDATE NOTA_FISCAL_EDI SET NOTA_FISCAL_ID = 1, SUB_SERIE = 'B', TAB_TIPO_PRODUTO_ID = 2, "
      "SERIE = '2', VAL_AVERB_SEGURO = 10.5 WHERE NOTA_FISCAL_EDI_ID = 4");
  struct Case {
    std::string arguments;
    Rows rows;
  } cases[] = {
      {"1, 1", {{1, "Máquinas e motores", "1", kNull, 61000}}},
      {"2, null", {{3, "Peças e acessórios", "1", kNull, kNull}}},
      {"3, 1", {{kNull, kNull, kNull, kNull, kNull}}},
      {"4, 1", {{2, "Veículos", "2", "B", 10.5}}},
      {"99, 1", {}},
      {"null, null", {}},
  };
  // An unknown or null EDI invoice answers no row at all. A known one without values answers one
  // row of nulls.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    drivers::ResultSet answer = db.query("EXEC SP_512_CON_NOTA_FISCAL_PA_EDI " + c.arguments);
    // The expected names mix cases; upperNames makes the comparison ignore that.
    EXPECT_EQ(upperNames(answer.columns),
              upperNames((std::vector<std::string>{"TAB_TIPO_PRODUTO_ID", "desc_tipo_produto",
                                                   "serie", "sub_serie", "val_averb_seguro"})));
    EXPECT_EQ(answer.rows, c.rows);
  }
}

// ---- SP_512_ALT_NOTA_FISCAL_PA_EDI -----------------------------------------------------------

// The arguments after the EDI invoice and the document, valid as they are: EDI invoice 1's
// values as the selection gives them.
struct Takeover {
  // The defaults copy EDI invoice 1 as the listing answers it: number 000140, 5 packages, weight
  // 1200, volume 4.1 and 61000 declared and insured.
  std::string number = "'000140'", packages = "5", weight = "1200", series = "'1'",
              subSeries = "null", productType = "1", insured = "61000", declared = "61000",
              volume = "4.1", description = "'Máquinas e motores'", user = "9", booking = "1";
  std::string call(const std::string& edi, const std::string& document) const {
    // The EDI invoice and the document come first, then the fields in this fixed order. All are
    // spliced in as SQL literal text.
    return "EXEC SP_512_ALT_NOTA_FISCAL_PA_EDI " + edi + ", " + document + ", " + number + ", " +
           packages + ", " + weight + ", " + series + ", " + subSeries + ", " + productType + ", " +
           insured + ", " + declared + ", " + volume + ", " + description + ", " + user + ", " +
           booking;
  }
};

// The invoice's columns the takeover writes.
Rows invoiceRow(Database& db, int invoice) {
  // The columns are those the takeover writes, including the parent invoice, the user and the
  // inclusion time.
  return db
      .query(
          "SELECT DOCTO_TRANSPORTE_ID, NUM_NOTA_FISCAL, SERIE, SUB_SERIE, TIPO_MERCADORIA, "
          "TAB_TIPO_PRODUTO_ID, NCM_ID, PESO_CARGA, VOLUME, NUM_VOLUMES, VAL_MERCADORIA, "
          "VAL_AVERB_SEGURO, FLAG_CONFIRMA_VALOR, STATUS_NF, NOTA_FISCAL_PAI_ID, "
          "USUARIO_INTERNET_ID, DATA_INCLUSAO FROM NOTA_FISCAL WHERE NOTA_FISCAL_ID = " +
          std::to_string(invoice))
      .rows;
}

// What marks an EDI invoice taken over.
Rows ediState(Database& db) {
  // A taken-over EDI invoice carries the invoice id, the transfer time and the user. Pending ones
  // have all three null.
  return db
      .query(
          "SELECT NOTA_FISCAL_EDI_ID, NOTA_FISCAL_ID, DATA_TRANSFERENCIA, USUARIO_INTERNET_ID "
          "FROM NOTA_FISCAL_EDI ORDER BY 1")
      .rows;
}

// Document 6, empty, created for the takeover on request 1.
const std::string kNewDocument =
    "INSERT INTO DOCTO_TRANSPORTE (DOCTO_TRANSPORTE_ID, BOOKING_ID, END_REMETENTE_ID, "
    "END_DESTINATARIO_ID, FLAG_EDI) VALUES (6, 1, 1, 2, 'S'); INSERT INTO "
    "DOCTO_TRANSP_SOLICIT_CONTAINER (DOCTO_TRANSPORTE_ID, SOLICIT_EMBARQUE_CONTAINER_ID) VALUES "
    "(6, 1)";

// Takes EDI invoice 1 over into the new document 6 and then EDI invoice 2 into the demo's document
// 3, checking the invoice written and the EDI invoice's mark each time.
TEST(RefdbEdiTakeover, InsertsTheInvoiceAndMarksTheEdiInvoiceTakenOver) {
  Database db;
  // The fixed clock makes both the inclusion time and the transfer time equal to now.
  FixedClock clock({2025, 3, 21, 10, 0, 0});
  const Variant now = "2025-03-21 10:00:00";
  // Document 6 is linked to request 1 and has no invoice, so the new invoice gets the next invoice
  // id, 6.
  db.exec(kNewDocument);
  // Texts as typed, with blanks; the values the user may have changed in the selection.
  Takeover t;
  // Padded texts are trimmed before they are stored: ' 000140 ' becomes 000140, ' A ' becomes A
  // and ' Motores ' becomes Motores.
  t.number = "' 000140 '";
  t.subSeries = "' A '";
  t.description = "' Motores '";
  t.declared = "60000.5";
  t.weight = "1250.25";
  drivers::ResultSet answer = writeCall(db, t.call("1", "6"));
  // The answer adds the document's parent and a child invoice id to retorno and Msg_Ret.
  EXPECT_EQ(upperNames(answer.columns),
            upperNames((std::vector<std::string>{"retorno", "Msg_Ret", "docto_transp_pai_id",
                                                 "nota_fiscal_filha_id"})));
  // Document 6 has no parent, so both added columns are null.
  EXPECT_EQ(answer.rows.at(0), (std::vector<Variant>{0, kNull, kNull, kNull}));
  // The EDI invoice's NCM (2); the declared value as the value of the goods.
  EXPECT_EQ(invoiceRow(db, 6), (Rows{{6, "000140", "1", "A", "Motores", 1, 2, 1250.25, 4.1, 5,
                                      60000.5, 61000, "S", kNull, kNull, 9, now}}));
  // EDI invoice 1 now points at invoice 6 with now and user 9. EDI invoice 2 stays pending.
  EXPECT_EQ(ediState(db), (Rows{{1, 6, now, 9}, {2, kNull, kNull, kNull}}));

  // EDI invoice 2 into document 3 of the demo, split from document 2; blank texts and empty
  // values stay empty, zeros are zeros.
  db.exec("UPDATE DOCTO_TRANSPORTE SET DOCTO_TRANSP_PAI_ID = 2 WHERE DOCTO_TRANSPORTE_ID = 3");
  Takeover e;
  e.number = "'000141'";
  // A series and a description of blanks only are stored as null, not as empty text.
  e.series = e.description = "' '";
  e.productType = e.insured = e.volume = e.user = "null";
  // Zeros are written as zeros, which the null fields beside them tell apart.
  e.packages = e.weight = e.declared = "0";
  // The third column answers 2, the parent that document 3 was given just before, while the child
  // invoice stays null.
  EXPECT_EQ(writeCall(db, e.call("2", "3")).rows.at(0), (std::vector<Variant>{0, kNull, 2, kNull}));
  // Invoice 7 takes NCM 5 from EDI invoice 2. The blank texts and null values are stored as null,
  // and the three zeros stay 0.
  EXPECT_EQ(invoiceRow(db, 7), (Rows{{3, "000141", kNull, kNull, kNull, kNull, 5, 0, kNull, 0, 0,
                                      kNull, "S", kNull, kNull, kNull, now}}));
  // Without a user the mark still records the invoice and the time, leaving its user null.
  EXPECT_EQ(ediState(db), (Rows{{1, 6, now, 9}, {2, 7, now, kNull}}));
  // The invoices of the demo are as they were.
  EXPECT_EQ(test::countOf(db, "NOTA_FISCAL"), 7);
  // Exactly two invoices carry the stamp, the two taken over, so none of the demo's invoices was
  // rewritten.
  EXPECT_EQ(test::countOf(db, "NOTA_FISCAL WHERE DATA_INCLUSAO = '" + toText(now) + "'"), 2);
}

// Each case breaks one argument or the setup of a default takeover into document 6 and expects its
// message, with no row written.
TEST(RefdbEdiTakeover, RefusesAndWritesNothing) {
  // Eleven characters is one more than the ten allowed for the number, series and sub-series.
  const std::string t11 = "'" + std::string(11, 'T') + "'";
  // The same message serves a CTAC on the document itself and a CTAC on another document of the
  // same request.
  const std::string ctac =
      "CTAC já emitido para este documento de transporte. Não é permitido incluir Notas Fiscais.";
  struct Case {
    const char* what;
    std::string setup, edi, document;
    // The change applies to a default Takeover, and the cases that test the EDI invoice or the
    // document use the lambda that does nothing.
    std::function<void(Takeover&)> change;
    std::string message;
  } cases[] = {
      {"unknown EDI invoice", "", "99", "6", [](Takeover&) {}, "Nota Fiscal EDI não cadastrada."},
      {"no EDI invoice", "", "null", "6", [](Takeover&) {}, "Nota Fiscal EDI não cadastrada."},
      {"an EDI invoice taken over",
       "UPDATE NOTA_FISCAL_EDI SET NOTA_FISCAL_ID = 1 WHERE NOTA_FISCAL_EDI_ID = 1", "1", "6",
       [](Takeover&) {}, "A Nota Fiscal EDI 000140 já foi transferida."},
      {"unknown document", "", "1", "99", [](Takeover&) {}, kNoDocument},
      {"no document", "", "1", "null", [](Takeover&) {}, kNoDocument},
      {"a document with its CTAC", "", "1", "4", [](Takeover&) {}, ctac},
      {"a document of a request with a CTAC elsewhere",
       "UPDATE DOCTO_TRANSPORTE SET FLAG_CTAC_EMITIDO = 'S' WHERE DOCTO_TRANSPORTE_ID = 1", "1",
       "6", [](Takeover&) {}, ctac},
      {"unknown product type", "", "1", "6", [](Takeover& t) { t.productType = "99"; },
       "Tipo de produto não cadastrado."},
      {"long number", "", "1", "6", [t11](Takeover& t) { t.number = t11; },
       "O número da Nota Fiscal deve ter no máximo 10 caracteres."},
      {"long series", "", "1", "6", [t11](Takeover& t) { t.series = t11; },
       "A série da Nota Fiscal deve ter no máximo 10 caracteres."},
      {"long sub-series", "", "1", "6", [t11](Takeover& t) { t.subSeries = t11; },
       "A subsérie da Nota Fiscal deve ter no máximo 10 caracteres."},
      {"long product description", "", "1", "6",
       [](Takeover& t) { t.description = "'" + std::string(61, 'D') + "'"; },
       "O tipo de mercadoria da Nota Fiscal deve ter no máximo 60 caracteres."},
      {"negative packages", "", "1", "6", [](Takeover& t) { t.packages = "-1"; },
       "A quantidade de volumes da Nota Fiscal não pode ser negativa."},
      {"negative weight", "", "1", "6", [](Takeover& t) { t.weight = "-0.5"; },
       "O peso da Nota Fiscal não pode ser negativo."},
      {"negative volume", "", "1", "6", [](Takeover& t) { t.volume = "-0.01"; },
       "O volume da Nota Fiscal não pode ser negativo."},
      {"negative declared value", "", "1", "6", [](Takeover& t) { t.declared = "-1"; },
       "O valor declarado da Nota Fiscal não pode ser negativo."},
      {"negative insured value", "", "1", "6", [](Takeover& t) { t.insured = "-1"; },
       "O valor de averbação do seguro da Nota Fiscal não pode ser negativo."},
  };
  // Each case gets a fresh database with document 6 on request 1, so its setup, such as a CTAC on
  // document 1, affects no other case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Database db;
    db.exec(kNewDocument);
    if (!c.setup.empty()) db.exec(c.setup);
    const std::vector<Rows> before = registrationRows(db);
    Takeover t;
    c.change(t);
    drivers::ResultSet answer = writeCall(db, t.call(c.edi, c.document));
    expectRefused(answer, c.message);
    // The parent and child columns are answered null on every refusal.
    EXPECT_EQ(answer.rows.at(0).at(2), kNull);
    EXPECT_EQ(answer.rows.at(0).at(3), kNull);
    EXPECT_EQ(registrationRows(db), before);
  }
}

// Makes the write that marks the EDI invoice fail and expects the invoice inserted before that
// mark to be undone with it.
TEST(RefdbEdiTakeover, AFailedMarkLeavesNoInvoiceBehind) {
  Database db;
  db.exec(kNewDocument);
  // failOn installs a failure on updates of NOTA_FISCAL_EDI. It is dropped by name below as
  // FALHA_TESTE.
  test::failOn(db, "UPDATE", "NOTA_FISCAL_EDI");
  const std::vector<Rows> before = registrationRows(db);
  // errorOf must report a nonzero engine error rather than a refusal answer, and the snapshot
  // after the failure must equal the one taken before.
  EXPECT_NE(test::errorOf([&] { db.query(Takeover().call("1", "6")); }), 0);
  EXPECT_EQ(registrationRows(db), before);
  db.exec("DROP TRIGGER FALHA_TESTE");
  expectAccepted(writeCall(db, Takeover().call("1", "6")));
  // After the failure is removed, the same call takes EDI invoice 1 over into invoice 6.
  EXPECT_EQ(test::countOf(db, "NOTA_FISCAL_EDI WHERE NOTA_FISCAL_ID = 6"), 1);
}

// ---- The whole road --------------------------------------------------------------------------

TEST(RefdbEdiRoad, ListedTakenOverNoLongerPendingAndPendingAgainOnceDeleted) {
  Database db;
  // With no registration the listing answers every pending EDI invoice of shipper 1, compared by
  // id in the listing's order.
  auto pending = [&db] {
    std::vector<Variant> ids;
    for (const auto& row : db.query(kList + "1, null").rows) ids.push_back(row.at(0));
    return ids;
  };
  // ASSERT stops the test here if the demo does not start with EDI invoices 1 and 2 pending.
  ASSERT_EQ(pending(), (std::vector<Variant>{1, 2}));

  // The checks let EDI invoice 1 (recipient 2, 000140) into request 1.
  expectAccepted(db.query(kRecipients + "1, '2', null"));
  // Both checks accept: recipient 2 is already on request 1, and 000140 is not among its numbers.
  expectAccepted(db.query(kNumbers + "1, '000140'"));
  // The values read here supply the series and product description of the takeover below.
  const drivers::ResultSet values = db.query("EXEC SP_512_CON_NOTA_FISCAL_PA_EDI 1, 1");
  ASSERT_EQ(values.rows.size(), 1u);

  // Its document, linked to the request, and the takeover with the values read.
  const Variant document = valueOf(writeCall(db, Header().call()), "Docto_Transporte_ID");
  // The new document is 6, the next id after the demo's five documents.
  ASSERT_EQ(document, Variant(6));
  // Linking document 6 to request 1 puts its invoice under the request, so the number check and
  // the request's deletion find it.
  expectAccepted(writeCall(db, "EXEC SP_512_INC_DOCTO_SOL_CONT_PA 6, 1, 9"));
  Takeover t;
  // The answered values are turned into text and quoted so they can be spliced into the call as
  // SQL literals.
  t.series = "'" + toText(valueOf(values, "serie")) + "'";
  t.description = "'" + toText(valueOf(values, "desc_tipo_produto")) + "'";
  expectAccepted(writeCall(db, t.call("1", "6")));

  // Taken over: no longer listed, its number now on the request, not to be taken over again.
  EXPECT_EQ(pending(), (std::vector<Variant>{2}));
  // 000141 is not on the request but 000140 now is, so the list is refused naming 000140.
  expectRefused(db.query(kNumbers + "1, '000141,000140'"), onRequest("000140"));
  // A second takeover of the same EDI invoice is refused before anything is written.
  expectRefused(writeCall(db, t.call("1", "6")), "A Nota Fiscal EDI 000140 já foi transferida.");

  // Its document deleted: pending again, as if never taken over.
  expectAccepted(writeCall(db, "EXEC SP_512_EXC_NF_DEST_PA 1, null, '6', 9"));
  // Deleting document 6 through SP_512_EXC_NF_DEST_PA releases EDI invoice 1, which is listed
  // again.
  EXPECT_EQ(pending(), (std::vector<Variant>{1, 2}));
  // Both the invoice id and the transfer time are cleared, as if the invoice had never been taken
  // over.
  EXPECT_EQ(db.query("SELECT NOTA_FISCAL_ID, DATA_TRANSFERENCIA FROM NOTA_FISCAL_EDI WHERE "
                     "NOTA_FISCAL_EDI_ID = 1")
                .rows,
            (Rows{{kNull, kNull}}));

  // Taken over again, then every invoice of the request deleted: pending again.
  const std::string again = toText(valueOf(writeCall(db, Header().call()), "Docto_Transporte_ID"));
  // The new document's id is used as text because it is spliced into the SQL of the link and the
  // takeover.
  expectAccepted(writeCall(db, "EXEC SP_512_INC_DOCTO_SOL_CONT_PA " + again + ", 1, 9"));
  expectAccepted(writeCall(db, t.call("1", again)));
  EXPECT_EQ(pending(), (std::vector<Variant>{2}));
  // Deleting every invoice of request 1 releases EDI invoice 1 the same way the document deletion
  // did.
  expectAccepted(writeCall(db, "EXEC SP_512_EXC_TODAS_NF_PA '1', 9, null"));
  EXPECT_EQ(pending(), (std::vector<Variant>{1, 2}));
}

}  // namespace
}  // namespace nfpa
