// Wiring and failure forms of the EDI wrappers: distinct arguments and answer values, the exact
// command and option set, every column in its own out-value, the two lists of a selection, and
// the logged failures for users 7 and 1.
#include <gtest/gtest.h>

#include "db/literals.h"
#include "edi/edi.h"
#include "support/case_names.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::Database;
using test::reading;
using test::RoutineCall;
using test::valueOf;
using test::writing;

// Builds a one-dimensional SafeArray whose bounds run from first to first plus size minus one, so
// three values with first 5 land at indexes 5, 6 and 7; callers use a nonzero first to check that
// the wrappers walk arrays from their lower bound.
Variant array(const std::vector<Variant>& values, std::int32_t first = 0) {
  SafeArray a({{first, first + static_cast<std::int32_t>(values.size()) - 1}});
  for (std::size_t i = 0; i < values.size(); ++i)
    a(first + static_cast<std::int32_t>(i)) = values[i];
  return Variant(std::move(a));
}

// A selection of the given flags, recipients and numbers; the other arrays hold distinct values.
struct Selection {
  // Every array takes its length from the flags and its lower bound from first; the seven arrays
  // not given hold 100, 101, … so that a wrapper that reads the wrong column would send a number
  // no case expects.
  Selection(std::vector<Variant> flags, std::vector<Variant> recipients,
            std::vector<Variant> numberList, std::int32_t first = 0) {
    const std::size_t n = flags.size();
    std::vector<Variant> filler(n);
    for (std::size_t i = 0; i < n; ++i) filler[i] = Variant(static_cast<std::int32_t>(100 + i));
    selected = array(flags, first);
    recipientIds = array(recipients, first);
    numbers = array(numberList, first);
    // Fills each of the seven remaining members with the same filler array.
    for (Variant* v : {&recipientAddressIds, &recipientStateRegistrations, &ediInvoiceIds,
                       &declaredValues, &grossWeights, &packages, &volumes})
      *v = array(filler, first);
  }
  // Puts the ten member arrays into the wrapper's selection type, field by field, for one call of
  // a check.
  mNFPA::EdiSelection view() {
    return {.selected = selected,
            .recipientIds = recipientIds,
            .recipientAddressIds = recipientAddressIds,
            .recipientStateRegistrations = recipientStateRegistrations,
            .ediInvoiceIds = ediInvoiceIds,
            .numbers = numbers,
            .declaredValues = declaredValues,
            .grossWeights = grossWeights,
            .packages = packages,
            .volumes = volumes};
  }
  Variant selected, recipientIds, recipientAddressIds, recipientStateRegistrations, ediInvoiceIds,
      numbers, declaredValues, grossWeights, packages, volumes;
};

// Each procedure answers with a distinct value in every column left without a value, so each
// out-value can be matched to its own column; clearTrace drops the setup commands, so openings
// holds only the three wrapper calls.
TEST(EdiWiring, PerInvoiceProcedures) {
  // With a comma as the decimal separator, numbers come back as text with a comma and go out in
  // the command with a point.
  test::DecimalSeparator comma(',');
  Database db;
  auto document =
      db.answerDistinct("SP_512_INC_NF_EDI_DEST_PA",
                        {{"retorno", "0"}, {"Msg_Ret", "NULL"}, {"Docto_Transporte_ID"}});
  auto data =
      db.answerDistinct("SP_512_CON_NOTA_FISCAL_PA_EDI", {{"TAB_TIPO_PRODUTO_ID"},
                                                          {"desc_tipo_produto", "'T-desc'"},
                                                          {"serie", "'T-serie'"},
                                                          {"sub_serie", "'T-sub'"},
                                                          {"val_averb_seguro", "1234.565"}});
  auto altered = db.answerDistinct(
      "SP_512_ALT_NOTA_FISCAL_PA_EDI",
      {{"retorno", "0"}, {"Msg_Ret", "NULL"}, {"docto_transp_pai_id"}, {"nota_fiscal_filha_id"}});
  db.clearTrace();
  RoutineCall call(db);

  // The blanks in the two state registrations are there to show that the include wrapper rewrites
  // both in place: " 05 39 " becomes "0539" and "11 0" becomes "110", and those stripped values
  // are what the command sends.
  Variant recipientIe(" 05 39 "), shipperIe("11 0"), documentId(std::int32_t{0});
  mNFPA::EdiDocument ediDocument{.recipientAddressId = Variant(11),
                                 .recipientStateRegistration = recipientIe,
                                 .shipperAddressId = Variant(12),
                                 .shipperStateRegistration = shipperIe,
                                 .bookingId = Variant(13),
                                 .redispatchFlag = Variant("T14"),
                                 .consigneeId = Variant(15),
                                 .consigneeAddressId = Variant(16)};
  ASSERT_TRUE(mNFPA::mInclui_NF_PA_EDI(call.ctx, ediDocument, documentId, call.msg));
  EXPECT_EQ(documentId, valueOf(document, "Docto_Transporte_ID"));
  EXPECT_EQ(recipientIe, Variant("0539"));
  EXPECT_EQ(shipperIe, Variant("110"));

  Variant typeId, type, series, subSeries, insured;
  mNFPA::EdiData ediData{.productTypeId = typeId,
                         .productType = type,
                         .series = series,
                         .subSeries = subSeries,
                         .insuredValue = insured};
  ASSERT_TRUE(
      mNFPA::mConsulta_Nota_Fiscal_PA_EDI(call.ctx, Variant(21), ediData, Variant(22), call.msg));
  EXPECT_EQ(typeId, valueOf(data, "TAB_TIPO_PRODUTO_ID"));
  EXPECT_EQ(type, Variant("T-desc"));
  EXPECT_EQ(series, Variant("T-serie"));
  EXPECT_EQ(subSeries, Variant("T-sub"));
  // The column holds 1234.565, which comes back as text rounded to two decimals with the comma
  // separator, giving "1234,57".
  EXPECT_EQ(insured, Variant("1234,57"));

  Variant parent, child;
  // The numeric inputs are given as comma text ("35,5", "39,25") and must appear as 35.5 and 39.25
  // in the command; text inputs are quoted and integers are not.
  const Variant number("T33"), packages(34), weight("35,5"), sSeries("T36"), sSub("T37"),
      productType(38), insuredValue("39,25"), declared("40,75"), volume("41,5"), desc("T42");
  mNFPA::EdiSplit split{.parentDocumentId = parent, .childInvoiceId = child};
  ASSERT_TRUE(mNFPA::mAltera_Nota_Fiscal_PA_EDI(call.ctx,
                                                {.ediInvoiceId = Variant(31),
                                                 .documentId = Variant(32),
                                                 .number = number,
                                                 .packages = packages,
                                                 .grossWeight = weight,
                                                 .series = sSeries,
                                                 .subSeries = sSub,
                                                 .productTypeId = productType,
                                                 .insuredValue = insuredValue,
                                                 .declaredValue = declared,
                                                 .volume = volume,
                                                 .productType = desc,
                                                 .bookingId = Variant(43)},
                                                split, call.msg));
  EXPECT_EQ(parent, valueOf(altered, "docto_transp_pai_id"));
  EXPECT_EQ(child, valueOf(altered, "nota_fiscal_filha_id"));

  // The expected texts are compared byte for byte, blanks included; the trailing 7 in the two
  // writing commands is the user of the default RoutineCall.
  EXPECT_EQ(
      db.openings(),
      (std::vector<Opening>{
          writing("EXEC SP_512_INC_NF_EDI_DEST_PA 11, 12, 13, 'T14', 15, 16, '0539', '110', 7"),
          reading("EXEC SP_512_CON_NOTA_FISCAL_PA_EDI   21, 22 "),
          writing("EXECUTE SP_512_ALT_NOTA_FISCAL_PA_EDI 31, 32, 'T33', 34, 35.5, 'T36', "
                  "'T37', 38, 39.25, 40.75, 41.5, 'T42', 7,  43 ")}));
}

// When the lookups return no row, they still succeed and leave every out-value exactly as it was
// before the call.
TEST(EdiWiring, LookupsThatFindNothing) {
  Database db;
  db.replaceBody("SP_512_CON_NOTA_FISCAL_PA_EDI",
                 "SELECT 1 AS TAB_TIPO_PRODUTO_ID, 'd' AS desc_tipo_produto, 's' AS serie, "
                 "'u' AS sub_serie, 5 AS val_averb_seguro WHERE 1 = 0;");
  db.replaceBody("SP_512_CON_NF_PA_EDI", "SELECT 1 AS NOTA_FISCAL_EDI_ID WHERE 1 = 0;");
  RoutineCall call(db);
  Variant typeId("a"), type("b"), series("c"), subSeries("d"), insured("e");
  mNFPA::EdiData ediData{.productTypeId = typeId,
                         .productType = type,
                         .series = series,
                         .subSeries = subSeries,
                         .insuredValue = insured};
  ASSERT_TRUE(
      mNFPA::mConsulta_Nota_Fiscal_PA_EDI(call.ctx, Variant(1), ediData, Variant(), call.msg));
  // All five out-values keep their sentinel values "a" to "e".
  EXPECT_EQ(
      std::vector<Variant>({typeId, type, series, subSeries, insured}),
      std::vector<Variant>({Variant("a"), Variant("b"), Variant("c"), Variant("d"), Variant("e")}));
  Variant listing("antes");
  ASSERT_TRUE(mNFPA::mConsulta_NF_PA_EDI(call.ctx, Variant(1), Variant("x"), listing, call.msg));
  // The listing is left as "antes" as well, rather than being set to an empty array.
  EXPECT_EQ(listing, Variant("antes"));
  // A null insured value is 0 in two decimals.
  db.replaceBody("SP_512_CON_NOTA_FISCAL_PA_EDI",
                 "SELECT NULL AS TAB_TIPO_PRODUTO_ID, NULL AS desc_tipo_produto, NULL AS serie, "
                 "NULL AS sub_serie, NULL AS val_averb_seguro;");
  // A row of nulls is different from no row at all: the insured value becomes "0,00" in the comma
  // format and a null text column becomes the empty string.
  test::DecimalSeparator comma(',');
  ASSERT_TRUE(
      mNFPA::mConsulta_Nota_Fiscal_PA_EDI(call.ctx, Variant(1), ediData, Variant(), call.msg));
  EXPECT_EQ(insured, Variant("0,00"));
  EXPECT_EQ(series, Variant(""));
}

// The listing holds all the rows of the answer at once as a two-dimensional array indexed (column,
// row); here 'a', 'b' and 'c' map to columns 0, 1 and 2 across rows 0 and 1.
TEST(EdiWiring, TheListingLandsWhole) {
  Database db;
  auto answer = db.answerDistinct("SP_512_CON_NF_PA_EDI", {{"a"}, {"b"}, {"c"}}, 2);
  db.clearTrace();
  RoutineCall call(db);
  Variant listing;
  ASSERT_TRUE(mNFPA::mConsulta_NF_PA_EDI(call.ctx, Variant(11), Variant("T12"), listing, call.msg));
  EXPECT_EQ(db.openings(),
            std::vector<Opening>{reading("EXECUTE SP_512_CON_NF_PA_EDI 11, 'T12' ")});
  ASSERT_TRUE(listing.isArray());
  for (int r = 0; r < 2; ++r)
    for (const char* c : {"a", "b", "c"})
      EXPECT_EQ(listing.array()(c[0] - 'a', r), valueOf(answer, c, r));
}

// The two lists of a selection: a selected row contributes its element, trimmed. The invoice
// numbers' tests trim the flag and the element first; the recipients' take them as typed.
struct ListsCase {
  // Used as the name of the test instance.
  const char* name;
  std::vector<Variant> flags, recipients, numbers;
  // The exact text of each list in the command, "null" when no selected row contributes anything.
  std::string recipientList, numberList;  // as sent
};

// Traces: " S" selects for numbers only, because only that list trims the flag; "s" selects for
// neither list; the blank recipient "  " is not empty as typed, so it adds an empty slot and the
// list becomes ",3", while the blank number trims to empty and is dropped; null and empty elements
// add nothing.
std::vector<ListsCase> listsCases() {
  // e is a default, empty Variant and null is a database null; the two are kept apart so that each
  // is tested on its own.
  const Variant e, null = Variant::null();
  return {
      {"TwoSelected", {"S", "N", "S"}, {2, 3, 4}, {"A", "B", "C"}, "'2,4'", "'A,C'"},
      {"ElementsTrimmed", {"S", "S"}, {" 2 ", 3}, {" A", "B "}, "'2,3'", "'A,B'"},
      {"FlagWithBlanksCountsForNumbersOnly", {" S"}, {2}, {"A"}, "null", "'A'"},
      {"SmallS", {"s"}, {2}, {"A"}, "null", "null"},
      {"BlankElement", {"S", "S"}, {"  ", 3}, {"  ", "B"}, "',3'", "'B'"},
      {"NullsAndEmpty", {null, "S", "S"}, {2, null, e}, {"A", null, e}, "null", "null"},
  };
}

class TheSelectionsLists : public testing::TestWithParam<ListsCase> {};

// Both procedures are stubbed to succeed, so only the commands sent are checked; the lower bound
// of 5 shows that both checks walk the arrays from their lower bound. The quantity check sends its
// second argument, 12, after the recipient list.
TEST_P(TheSelectionsLists, AsSent) {
  const ListsCase& c = GetParam();
  Database db;
  db.replaceBody("SP_512_CONSISTE_QTDE_DEST_PA_EDI", "SELECT 0 AS retorno, NULL AS Msg_Ret;");
  db.replaceBody("SP_512_CONSISTE_NF_PA_EDI", "SELECT 0 AS retorno, NULL AS Msg_Ret;");
  db.clearTrace();
  RoutineCall call(db);
  Selection s(c.flags, c.recipients, c.numbers, 5);
  ASSERT_TRUE(mNFPA::mVerifica_QTDE_Dest_Container_EDI(call.ctx, Variant(11), Variant(12), s.view(),
                                                       call.msg));
  ASSERT_TRUE(mNFPA::mVerifica_Nota_Container_EDI(call.ctx, Variant(11), s.view(), call.msg));
  EXPECT_EQ(db.openings(),
            (std::vector<Opening>{
                reading("EXEC SP_512_CONSISTE_QTDE_DEST_PA_EDI 11, " + c.recipientList + ", 12 "),
                reading("EXEC SP_512_CONSISTE_NF_PA_EDI 11, " + c.numberList)}));
}

// Names each instance by the case name.
INSTANTIATE_TEST_SUITE_P(EdiWiring, TheSelectionsLists, testing::ValuesIn(listsCases()),
                         test::namedBy([](const ListsCase& c) { return c.name; }));

// Logged failures for users 7 and 1, and the checks' own refusals (shown, not logged).
enum Routine { Include, Alter, Quantity, Numbers };

// One failure form of one wrapper, replayed once per user.
struct FailureCase {
  const char* name;
  Routine routine;
  // The procedure body that replaces the real one to cause this failure.
  std::string body;
  std::string shown;  // to user 7
  // The log text is this label followed by the command; an empty label also means that every user
  // sees only shown.
  std::string label;  // empty: nothing logged
  // The command as it is logged, with USER standing in for the calling user's number.
  std::string command;
};

// noRow returns the expected columns without a row, which gives the "Fim de Arquivo" label, and
// refused returns status 10 with a message of its own. The include and alter wrappers log refused
// as a failure, while the two checks show its Msg_Ret to the user and log nothing.
std::vector<FailureCase> failureCases() {
  const std::string closed = test::kClosedBody;
  const std::string noRow = "SELECT 0 AS retorno, NULL AS Msg_Ret WHERE 1 = 0;";
  const std::string refused = "SELECT 10 AS retorno, 'Recusado.' AS Msg_Ret;";
  const std::string include =
      "Problema na Inclusão da NF EDI de Destinatário. Contacte o Administrador do Sistema.";
  const std::string alter =
      "Problema na Alteração da Nota Fiscal. Contacte o Administrador do Sistema.";
  const std::string quantity =
      "Problema na verificação da quantidade de destinatários da NF EDI "
      "PA. Contacte o Administrador do Sistema.";
  const std::string numbers =
      "Problema na verificação das Notas Fiscais EDI do container. "
      "Contacte o Administrador do Sistema.";
  // The prefixes shared by the three cases of each of the two writing wrappers.
  const std::string inc = " - k512NFPA.mInclui_NF_PA_EDI -(";
  const std::string alt = " - k512NFPA.mAltera_Nota_Fiscal_PA_EDI -(";
  return {
      {"IncludeState", Include, closed, include, inc + " State = 0 ) : SQL = ",
       "EXEC SP_512_INC_NF_EDI_DEST_PA 1, 2, 3, 'N', null, null, 'A', 'B', USER"},
      {"IncludeNoRow", Include, noRow, include, inc + "Fim de Arquivo ) : SQL = ",
       "EXEC SP_512_INC_NF_EDI_DEST_PA 1, 2, 3, 'N', null, null, 'A', 'B', USER"},
      {"IncludeStatus", Include, refused, include, inc + " Retorno <> 10 ) : SQL = ",
       "EXEC SP_512_INC_NF_EDI_DEST_PA 1, 2, 3, 'N', null, null, 'A', 'B', USER"},
      {"AlterState", Alter, closed, alter, alt + " State = 0  :  No Nº 0)",
       "EXECUTE SP_512_ALT_NOTA_FISCAL_PA_EDI 1, 2, 'N1', null, null, null, null, null, null, "
       "null, null, null, USER,  3 "},
      {"AlterNoRow", Alter, noRow, alter, alt + "Fim de Arquivo :  No Nº 0)",
       "EXECUTE SP_512_ALT_NOTA_FISCAL_PA_EDI 1, 2, 'N1', null, null, null, null, null, null, "
       "null, null, null, USER,  3 "},
      {"AlterStatus", Alter, refused, alter, alt + " Retorno <> 10 :  No Nº 0)",
       "EXECUTE SP_512_ALT_NOTA_FISCAL_PA_EDI 1, 2, 'N1', null, null, null, null, null, null, "
       "null, null, null, USER,  3 "},
      {"QuantityNoRow", Quantity, noRow, quantity,
       " - k512NFPA.mVerifica_QTDE_Dest_Container_EDI -(Fim de Arquivo ) : SQL = ",
       "EXEC SP_512_CONSISTE_QTDE_DEST_PA_EDI 1, '2', 3 "},
      {"QuantityRefused", Quantity, refused, "Recusado.", "", ""},
      {"NumbersNoRow", Numbers, noRow, numbers,
       " - k512NFPA.mVerifica_Nota_Container_EDI -(Fim de Arquivo :  No Nº 0)",
       "EXEC SP_512_CONSISTE_NF_PA_EDI 1, 'N1'"},
      {"NumbersRefused", Numbers, refused, "Recusado.", "", ""},
  };
}

using FailureUser = test::ForUser<FailureCase>;

class Failures : public testing::TestWithParam<FailureUser> {};

// Each case replaces one procedure, calls its wrapper as the given user, and checks the return
// value, the message shown and the single log row.
TEST_P(Failures, MessageAndLog) {
  // Indexed by Routine, so this order must match the order of the enum.
  const char* procedures[] = {"SP_512_INC_NF_EDI_DEST_PA", "SP_512_ALT_NOTA_FISCAL_PA_EDI",
                              "SP_512_CONSISTE_QTDE_DEST_PA_EDI", "SP_512_CONSISTE_NF_PA_EDI"};
  const FailureCase& c = GetParam().row;
  const int user = GetParam().user;
  Database db;
  db.replaceBody(procedures[c.routine], c.body);
  RoutineCall call(db, Variant(user));
  // One selected row with recipient 2 and number N1, which become '2' and 'N1' in the check
  // commands.
  Selection s({"S"}, {2}, {"N1"});
  Variant ieA("A"), ieB("B"), document(std::int32_t{0}), parent, child;
  // Empty inputs are sent as null in the commands.
  const Variant e;
  mNFPA::EdiDocument ediDocument{.recipientAddressId = Variant(1),
                                 .recipientStateRegistration = ieA,
                                 .shipperAddressId = Variant(2),
                                 .shipperStateRegistration = ieB,
                                 .bookingId = Variant(3),
                                 .redispatchFlag = Variant("N"),
                                 .consigneeId = e,
                                 .consigneeAddressId = e};
  mNFPA::EdiSplit split{.parentDocumentId = parent, .childInvoiceId = child};
  // Starts as true, so that a routine not handled in the switch fails the EXPECT_FALSE below.
  bool ok = true;
  switch (c.routine) {
    case Include:
      ok = mNFPA::mInclui_NF_PA_EDI(call.ctx, ediDocument, document, call.msg);
      break;
    case Alter:
      ok = mNFPA::mAltera_Nota_Fiscal_PA_EDI(call.ctx,
                                             {.ediInvoiceId = Variant(1),
                                              .documentId = Variant(2),
                                              .number = Variant("N1"),
                                              .packages = e,
                                              .grossWeight = e,
                                              .series = e,
                                              .subSeries = e,
                                              .productTypeId = e,
                                              .insuredValue = e,
                                              .declaredValue = e,
                                              .volume = e,
                                              .productType = e,
                                              .bookingId = Variant(3)},
                                             split, call.msg);
      break;
    case Quantity:
      ok = mNFPA::mVerifica_QTDE_Dest_Container_EDI(call.ctx, Variant(1), Variant(3), s.view(),
                                                    call.msg);
      break;
    case Numbers:
      ok = mNFPA::mVerifica_Nota_Container_EDI(call.ctx, Variant(1), s.view(), call.msg);
      break;
  }
  EXPECT_FALSE(ok);
  std::string command = c.command;
  // Replaces only the first USER with the user's number, for example "…, 'B', 7".
  if (const auto at = command.find("USER"); at != std::string::npos)
    command.replace(at, 4, std::to_string(user));
  const std::string detail = c.label + command;
  // User 1 sees the message followed by the label and the command; any other user, and every
  // refusal, shows only the message.
  EXPECT_EQ(call.msg, Variant(user == 1 && !c.label.empty() ? c.shown + detail : c.shown));
  auto rows = db.logRows().rows;
  // A logged failure writes exactly one row and a refusal writes none.
  ASSERT_EQ(rows.size(), c.label.empty() ? 0u : 1u);
  if (c.label.empty()) return;
  const std::string logged = test::Database::loggedText(rows[0]);
  // The log holds the full message with the detail, passed through gFiltra_Caracteres.
  EXPECT_EQ(logged, gFiltra_Caracteres(Variant(c.shown + detail)));
}

// forEachUser pairs every case with each user and names each instance, for example "IncludeState
// user 7".
INSTANTIATE_TEST_SUITE_P(EdiWiring, Failures, testing::ValuesIn(test::forEachUser(failureCases())),
                         test::namedBy([](const FailureUser& p) {
                           return std::string(p.row.name) + " user " + std::to_string(p.user);
                         }));

}  // namespace
}  // namespace nfpa
