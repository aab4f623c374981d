// The reference database's invoice item procedures - goods items and vehicle items - called
// through the engine on the demo data: what they write, how it reads back through the item
// lists, and what they refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refdb/procedure_calls.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using namespace test;  // the fixtures of the reference procedures' tests

// The null Variant that every expected row and answer uses wherever a column or the answered id
// must read back as SQL null.
const Variant kNull = Variant::null();

// Demo invoices: 1 (goods items 1, 2), 2 (goods item 3, vehicles 4, 5), 3 (no items) and 5 (no
// items, fractional scheduling) may change; 4 (goods item 6) belongs to request 2, whose CTAC
// was issued. New items continue from 7.
constexpr int kNewItem = 7;

// Refusal texts the procedures answer in Msg_Ret, handed to expectRefused with each refused call;
// a change of wording in a procedure has to be mirrored here.
const std::string kNoInvoice = "Nota Fiscal não cadastrada.";
const std::string kNoItem = "Item da Nota Fiscal não cadastrado.";
const std::string kNoVehicle = "Veículo da Nota Fiscal não cadastrado.";
// Goods-item procedures answer this text for a frozen invoice, while the vehicle procedures answer
// kVehiclesFrozen; the CTAC test checks both.
const std::string kItemsFrozen =
    "CTAC já emitido para esta Nota Fiscal. Não é permitido alterar os seus itens.";
const std::string kVehiclesFrozen =
    "CTAC já emitido para esta Nota Fiscal. Não é permitido alterar os seus veículos.";
// Answered when text, NCM, unit and quantity are all null or blank; the cases with '  ' and ' '
// show that blanks count as nothing.
const std::string kEmptyItem =
    "Item da Nota Fiscal sem dados: informe o item, o NCM, a unidade ou a quantidade.";
// The limit is inclusive: 40 characters are accepted and 41 are refused.
const std::string kLongItem = "O item da Nota Fiscal deve ter no máximo 40 caracteres.";
// Inclusive like the item text: 30 characters pass and 31 are refused.
const std::string kLongUnit = "A unidade do item da Nota Fiscal deve ter no máximo 30 caracteres.";
// Answered for an NCM id that has no row, such as 99 in the cases.
const std::string kNoNcm = "NCM não cadastrado.";
// Both zero and a negative quantity are refused; a null quantity is allowed.
const std::string kQuantity = "A quantidade do item da Nota Fiscal deve ser maior que zero.";

// Lists an invoice's goods items through the consult procedure; each row reads id, item text, NCM
// code, unit, quantity and then the NCM id that was passed in (NCM id 3 lists as "8409" followed
// by 3).
Rows goodsItems(Database& db, int invoice) {
  return db.query("EXECUTE SP_512_CON_ITEM_NF_PA " + std::to_string(invoice)).rows;
}
// Lists an invoice's vehicle items as id, marca, contramarca and chassis.
Rows vehicles(Database& db, int invoice) {
  return db.query("EXECUTE SP_512_CON_ITEM_NF_VEIC_PA " + std::to_string(invoice)).rows;
}
// The whole item table in id order; refusal tests take it before and after each call to prove that
// nothing was written.
Rows allItems(Database& db) {
  return db.query("SELECT * FROM ITEM_NOTA_FISCAL ORDER BY ITEM_NOTA_FISCAL_ID").rows;
}

// ---- SP_512_INC_ITEM_NF_PA1 ------------------------------------------------------------------

TEST(RefdbGoodsItemInsert, NewItemReadsBackThroughTheItemList) {
  // A database of its own holding the demo data, so that the new id is 7 and invoice 1 starts with
  // items 1 and 2.
  Database db;
  // Pins the time the procedure stamps, and that value is the DATA_INCLUSAO expected below.
  FixedClock clock({2025, 3, 14, 10, 0, 0});
  // Arguments in order: invoice 1, item text padded with blanks, NCM id 3, unit, quantity 12, user
  // 7.
  drivers::ResultSet answer =
      writeCall(db, "EXECUTE SP_512_INC_ITEM_NF_PA1 1, ' JUNTA DO CABECOTE ', 3, 'PC', 12, 7");
  // upperNames on both sides makes the column check ignore the case of the procedure's column
  // names.
  EXPECT_EQ(upperNames(answer.columns),
            upperNames((std::vector<std::string>{"retorno", "Msg_Ret", "item_nota_fiscal_id"})));
  // retorno 0 with a null Msg_Ret is acceptance, and the third value is the id the insert took.
  EXPECT_EQ(answer.rows.at(0), (std::vector<Variant>{0, kNull, kNewItem}));

  // Trimmed, after the invoice's two items, and not among its vehicles.
  EXPECT_EQ(goodsItems(db, 1), (Rows{{1, "MOTOR DIESEL 4 CIL. 2.8L", "8408", "UN", 6, 2},
                                     {2, "KIT DE JUNTAS DO MOTOR", "8409", "JOGO", 2, 3},
                                     {kNewItem, "JUNTA DO CABECOTE", "8409", "PC", 12, 3}}));
  // The new row is a goods item, TIPO_ITEM 'M', so the vehicle list of invoice 1 stays empty.
  EXPECT_TRUE(vehicles(db, 1).empty());
  // The user comes from the last argument, and DATA_ALTERACAO stays null until an alter stamps it.
  EXPECT_EQ(db.query("SELECT TIPO_ITEM, MARCA, USUARIO_INTERNET_ID, DATA_INCLUSAO, "
                     "DATA_ALTERACAO FROM ITEM_NOTA_FISCAL WHERE ITEM_NOTA_FISCAL_ID = 7")
                .rows,
            (Rows{{"M", kNull, 7, "2025-03-14 10:00:00", kNull}}));
}

// Each case leaves exactly one of the four values non-empty, apart from the last case, which fills
// all of them at their maximum lengths.
TEST(RefdbGoodsItemInsert, ItemsNeedOnlySomethingInThem) {
  // Each of text, NCM, unit and quantity is enough on its own; the lengths are limits.
  const std::string text40(40, 'T'), unit30(30, 'U');
  // One insert on invoice 3 and the row the item list should then show for it.
  struct Case {
    std::string arguments;
    std::vector<Variant> listed;  // as SP_512_CON_ITEM_NF_PA lists the item, without its id
  } cases[] = {
      {"3, 'PARAFUSO', null, null, null, 7", {"PARAFUSO", kNull, kNull, kNull, kNull}},
      {"3, null, 5, null, null, 7", {kNull, "8708", kNull, kNull, 5}},
      {"3, '', null, 'CX', null, 7", {kNull, kNull, "CX", kNull, kNull}},
      {"3, null, null, null, 4, 7", {kNull, kNull, kNull, 4, kNull}},
      {"3, '" + text40 + "', 1, '" + unit30 + "', 1, 7", {text40, "8407", unit30, 1, 1}},
  };
  // Each case gets a fresh database, so its insert is always item 7 and the only item of invoice
  // 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Database db;
    expectAccepted(writeCall(db, "EXECUTE SP_512_INC_ITEM_NF_PA1 " + c.arguments));
    // The id is put in front because the listed values leave it out.
    std::vector<Variant> row{kNewItem};
    row.insert(row.end(), c.listed.begin(), c.listed.end());
    EXPECT_EQ(goodsItems(db, 3), (Rows{row}));
  }
}

// Each case trips a single check; one database serves all of them because a refused call must
// leave the table as it was.
TEST(RefdbGoodsItemInsert, RefusesAndWritesNothing) {
  struct Case {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"99, 'X', 1, 'UN', 1, 7", kNoInvoice},
      {"null, 'X', 1, 'UN', 1, 7", kNoInvoice},
      {"4, 'X', 1, 'UN', 1, 7", kItemsFrozen},
      {"3, null, null, null, null, 7", kEmptyItem},
      {"3, '  ', null, ' ', null, 7", kEmptyItem},
      {"3, '" + std::string(41, 'T') + "', 1, 'UN', 1, 7", kLongItem},
      {"3, 'X', 99, 'UN', 1, 7", kNoNcm},
      {"3, 'X', 1, '" + std::string(31, 'U') + "', 1, 7", kLongUnit},
      {"3, 'X', 1, 'UN', 0, 7", kQuantity},
      {"3, 'X', 1, 'UN', -2, 7", kQuantity},
  };
  Database db;
  // Taken once before the loop, so a write by any case shows up as a difference in every later
  // comparison.
  const Rows before = allItems(db);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    drivers::ResultSet answer = writeCall(db, "EXECUTE SP_512_INC_ITEM_NF_PA1 " + c.arguments);
    expectRefused(answer, c.message);
    // A refused insert answers a null id instead of dropping the column.
    EXPECT_EQ(valueOf(answer, "item_nota_fiscal_id"), kNull);
    EXPECT_EQ(allItems(db), before);
  }
}

// Trace: the first NCM-only call inserts 7 and its repeats answer 7 again; NCM 3 adds 8; any text,
// unit or quantity makes a full item (9 to 12); invoice 3 gets its own 13.
TEST(RefdbGoodsItemInsert, AnNcmOnlyItemIsInsertedOncePerInvoiceAndNcm) {
  // Saves of an invoice with an NCM and no item list each send the NCM-only item again.
  struct Step {
    std::string arguments;
    int id;             // answered
    long invoiceItems;  // goods items of the call's invoice afterwards
  } steps[] = {
      {"5, null, 2, null, null, 7", 7, 1},     {"5, null, 2, null, null, 7", 7, 1},
      {"5, '', 2, '  ', null, 9", 7, 1},        // empty texts are no texts
      {"5, null, 3, null, null, 7", 8, 2},      // another NCM
      {"5, 'MOTOR', 2, null, null, 7", 9, 3},   // an item text: a full item
      {"5, 'MOTOR', 2, null, null, 7", 10, 4},  // full items are inserted every time
      {"5, null, 2, null, 1, 7", 11, 5},        // a quantity: a full item
      {"5, null, 2, 'UN', null, 7", 12, 6},     // a unit: a full item
      {"5, null, 2, null, null, 7", 7, 6},      // still the first one
      {"3, null, 2, null, null, 7", 13, 1},     // another invoice
  };
  Database db;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.arguments);
    drivers::ResultSet answer = writeCall(db, "EXECUTE SP_512_INC_ITEM_NF_PA1 " + s.arguments);
    EXPECT_EQ(answer.rows.at(0), (std::vector<Variant>{0, kNull, s.id}));
    // The invoice is the first character of the arguments, which works only while every invoice in
    // the steps is a single digit.
    const std::string invoice = s.arguments.substr(0, 1);
    // Counts goods items alone, so the check shows that a repeated NCM-only call added no row.
    EXPECT_EQ(
        test::countOf(db, "ITEM_NOTA_FISCAL WHERE TIPO_ITEM = 'M' AND NOTA_FISCAL_ID = " + invoice),
        s.invoiceItems);
  }
  // Item 7 keeps the values of its first insert, and the repeated MOTOR item is stored twice, as 9
  // and 10.
  EXPECT_EQ(goodsItems(db, 5), (Rows{{7, kNull, "8408", kNull, kNull, 2},
                                     {8, kNull, "8409", kNull, kNull, 3},
                                     {9, "MOTOR", "8408", kNull, kNull, 2},
                                     {10, "MOTOR", "8408", kNull, kNull, 2},
                                     {11, kNull, "8408", kNull, 1, 2},
                                     {12, kNull, "8408", "UN", kNull, 2}}));
}

// An invoice that already has full items still gets one NCM-only item: the first call inserts 7
// and the second answers 7 again.
TEST(RefdbGoodsItemInsert, TheNcmOnlyItemOfAnInvoiceWithItemsIsAddedOnce) {
  // Invoice 1 has full items with NCM 8408 (2): they do not stand for an NCM-only item.
  Database db;
  EXPECT_EQ(valueOf(writeCall(db, "EXECUTE SP_512_INC_ITEM_NF_PA1 1, null, 2, null, null, 7"),
                    "item_nota_fiscal_id"),
            Variant(kNewItem));
  EXPECT_EQ(valueOf(writeCall(db, "EXECUTE SP_512_INC_ITEM_NF_PA1 1, null, 2, null, null, 7"),
                    "item_nota_fiscal_id"),
            Variant(kNewItem));
  // Two demo items plus the single NCM-only item.
  EXPECT_EQ(goodsItems(db, 1).size(), 3u);
}

// ---- SP_512_ALT_ITEM_NF_PA1 ------------------------------------------------------------------

TEST(RefdbGoodsItemAlter, ReplacesTheValuesOfThatItemOnly) {
  Database db;
  // Its time is the DATA_ALTERACAO expected below; DATA_INCLUSAO keeps the demo value.
  FixedClock clock({2025, 3, 15, 8, 45, 0});
  // The first argument is the item id, not the invoice; then text, NCM id 5, unit, quantity 3,
  // user 9.
  drivers::ResultSet answer =
      writeCall(db, "EXECUTE SP_512_ALT_ITEM_NF_PA1 2, 'KIT DE JUNTAS COMPLETO ', 5, 'CJ', 3, 9");
  // Unlike the insert, the alter answers no id column.
  EXPECT_EQ(upperNames(answer.columns),
            upperNames((std::vector<std::string>{"retorno", "Msg_Ret"})));
  expectAccepted(answer);
  // Item 1 of the same invoice is untouched, and the new text of item 2 is stored trimmed.
  EXPECT_EQ(goodsItems(db, 1), (Rows{{1, "MOTOR DIESEL 4 CIL. 2.8L", "8408", "UN", 6, 2},
                                     {2, "KIT DE JUNTAS COMPLETO", "8708", "CJ", 3, 5}}));
  // The user is replaced by the caller's 9, while the inclusion stamp stays.
  EXPECT_EQ(db.query("SELECT USUARIO_INTERNET_ID, DATA_INCLUSAO, DATA_ALTERACAO FROM "
                     "ITEM_NOTA_FISCAL WHERE ITEM_NOTA_FISCAL_ID = 2")
                .rows,
            (Rows{{9, "2024-11-05 10:20:00", "2025-03-15 08:45:00"}}));

  // Emptied values are emptied: the item becomes an NCM-only item.
  expectAccepted(writeCall(db, "EXECUTE SP_512_ALT_ITEM_NF_PA1 2, '', 5, null, null, 9"));
  // Row 1 of the id-ordered list is item 2; null unit and quantity and an empty text overwrite the
  // old values.
  EXPECT_EQ(goodsItems(db, 1).at(1), (std::vector<Variant>{2, kNull, "8708", kNull, kNull, 5}));
}

// Item 4 is a vehicle and gets the not-found answer, not a type error; item 6 is on invoice 4,
// whose CTAC was issued.
TEST(RefdbGoodsItemAlter, RefusesAndChangesNothing) {
  struct Case {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"99, 'X', 1, 'UN', 1, 7", kNoItem},
      {"null, 'X', 1, 'UN', 1, 7", kNoItem},
      {"4, 'X', 1, 'UN', 1, 7", kNoItem},  // a vehicle item
      {"6, 'X', 1, 'UN', 1, 7", kItemsFrozen},
      {"2, null, null, '', null, 7", kEmptyItem},
      {"2, '" + std::string(41, 'T') + "', 1, 'UN', 1, 7", kLongItem},
      {"2, 'X', 99, 'UN', 1, 7", kNoNcm},
      {"2, 'X', 1, '" + std::string(31, 'U') + "', 1, 7", kLongUnit},
      {"2, 'X', 1, 'UN', 0, 7", kQuantity},
  };
  Database db;
  const Rows before = allItems(db);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // The shared snapshot proves that no case changed any item.
    expectRefused(writeCall(db, "EXECUTE SP_512_ALT_ITEM_NF_PA1 " + c.arguments), c.message);
    EXPECT_EQ(allItems(db), before);
  }
}

// ---- SP_512_EXC_ITEM_NF_PA -------------------------------------------------------------------

TEST(RefdbGoodsItemDelete, DeletesThatItemOnce) {
  Database db;
  // Arguments are the item id and the user.
  drivers::ResultSet answer = writeCall(db, "EXECUTE SP_512_EXC_ITEM_NF_PA 1, 7");
  EXPECT_EQ(upperNames(answer.columns),
            upperNames((std::vector<std::string>{"retorno", "Msg_Ret"})));
  expectAccepted(answer);
  EXPECT_EQ(goodsItems(db, 1), (Rows{{2, "KIT DE JUNTAS DO MOTOR", "8409", "JOGO", 2, 3}}));
  // A second delete of the same item finds nothing and is refused.
  expectRefused(writeCall(db, "EXECUTE SP_512_EXC_ITEM_NF_PA 1, 7"), kNoItem);
}

TEST(RefdbGoodsItemDelete, RefusesAndDeletesNothing) {
  struct Case {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"99, 7", kNoItem},
      {"null, 7", kNoItem},
      {"5, 7", kNoItem},  // a vehicle item
      {"6, 7", kItemsFrozen},
  };
  Database db;
  const Rows before = allItems(db);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // Vehicle item 5 is not found as a goods item, and item 6 is refused as frozen.
    expectRefused(writeCall(db, "EXECUTE SP_512_EXC_ITEM_NF_PA " + c.arguments), c.message);
    EXPECT_EQ(allItems(db), before);
  }
}

// ---- SP_512_INC_ITEM_NF_VEIC_PA --------------------------------------------------------------

TEST(RefdbVehicleInsert, NewVehicleReadsBackThroughTheVehicleList) {
  Database db;
  // Its time becomes the DATA_INCLUSAO of the vehicle row.
  FixedClock clock({2025, 3, 14, 11, 0, 0});
  // Arguments: invoice 2, marca, contramarca, chassis (the first and last padded with blanks),
  // user 7.
  drivers::ResultSet answer = writeCall(
      db, "EXECUTE SP_512_INC_ITEM_NF_VEIC_PA 2, ' IPM/MAO ', 'VEIC 3/3', '9BWAA05U0CP123458 ', 7");
  EXPECT_EQ(upperNames(answer.columns),
            upperNames((std::vector<std::string>{"retorno", "Msg_Ret", "item_nota_fiscal_id"})));
  EXPECT_EQ(answer.rows.at(0), (std::vector<Variant>{0, kNull, kNewItem}));

  // All three texts come back trimmed, after the invoice's two demo vehicles.
  EXPECT_EQ(vehicles(db, 2), (Rows{{4, "IPM/MAO", "VEIC 1/2", "9BWAA05U0CP123456"},
                                   {5, "IPM/MAO", "VEIC 2/2", "9BWAA05U0CP123457"},
                                   {kNewItem, "IPM/MAO", "VEIC 3/3", "9BWAA05U0CP123458"}}));
  // Not a goods item; it shares the item ids with them.
  EXPECT_EQ(goodsItems(db, 2).size(), 1u);
  // A vehicle row is TIPO_ITEM 'V' with no goods text or NCM.
  EXPECT_EQ(db.query("SELECT TIPO_ITEM, DESC_ITEM, NCM_ID, USUARIO_INTERNET_ID, DATA_INCLUSAO "
                     "FROM ITEM_NOTA_FISCAL WHERE ITEM_NOTA_FISCAL_ID = 7")
                .rows,
            (Rows{{"V", kNull, kNull, 7, "2025-03-14 11:00:00"}}));
  // The next goods item takes 8, so vehicles and goods items draw on one sequence of item ids.
  EXPECT_EQ(valueOf(writeCall(db, "EXECUTE SP_512_INC_ITEM_NF_PA1 2, 'X', null, null, null, 7"),
                    "item_nota_fiscal_id"),
            Variant(kNewItem + 1));
}

// Cases of the three texts of a vehicle, shared by insert and alter: `values` are marca,
// contramarca and chassis as literals.
struct VehicleTexts {
  // The three texts as SQL literals, spliced between the id argument and the user.
  std::string values;
  std::string message;  // empty: accepted
};

// Limits are 30 for marca and contramarca and 20 for chassis; each refused case breaks exactly one
// text, and null, blank and empty all count as missing.
std::vector<VehicleTexts> vehicleTexts() {
  const std::string q30 = "'" + std::string(30, 'M') + "'", q31 = "'" + std::string(31, 'M') + "'";
  const std::string q20 = "'" + std::string(20, 'C') + "'", q21 = "'" + std::string(21, 'C') + "'";
  return {
      {"'IPM', 'V1', 'CH1'", ""},
      {q30 + ", " + q30 + ", " + q20, ""},
      {"null, 'V1', 'CH1'", "Informe a Marca do veículo."},
      {"' ', 'V1', 'CH1'", "Informe a Marca do veículo."},
      {"'IPM', '', 'CH1'", "Informe a Contramarca do veículo."},
      {"'IPM', 'V1', null", "Informe o Chassis do veículo."},
      {q31 + ", 'V1', 'CH1'", "A Marca do veículo deve ter no máximo 30 caracteres."},
      {"'IPM', " + q31 + ", 'CH1'", "A Contramarca do veículo deve ter no máximo 30 caracteres."},
      {"'IPM', 'V1', " + q21, "O Chassis do veículo deve ter no máximo 20 caracteres."},
  };
}

// Each case runs on a fresh database against invoice 3, which has no items, so an accepted case
// adds one vehicle with id 7.
TEST(RefdbVehicleInsert, AllThreeTextsAreRequiredWithinTheirLengths) {
  for (const VehicleTexts& c : vehicleTexts()) {
    SCOPED_TRACE(c.values);
    Database db;
    const Rows before = allItems(db);
    drivers::ResultSet answer =
        writeCall(db, "EXECUTE SP_512_INC_ITEM_NF_VEIC_PA 3, " + c.values + ", 7");
    if (c.message.empty()) {
      EXPECT_EQ(answer.rows.at(0), (std::vector<Variant>{0, kNull, kNewItem}));
      EXPECT_EQ(vehicles(db, 3).size(), 1u);
    } else {
      expectRefused(answer, c.message);
      EXPECT_EQ(valueOf(answer, "item_nota_fiscal_id"), kNull);
      EXPECT_EQ(allItems(db), before);
    }
  }
}

TEST(RefdbVehicleInsert, RefusesAnUnknownInvoice) {
  Database db;
  const Rows before = allItems(db);
  // Unknown and null invoices get the same answer.
  for (const char* invoice : {"99", "null"}) {
    SCOPED_TRACE(invoice);
    drivers::ResultSet answer = writeCall(db, std::string("EXECUTE SP_512_INC_ITEM_NF_VEIC_PA ") +
                                                  invoice + ", 'IPM', 'V1', 'CH', 7");
    expectRefused(answer, kNoInvoice);
    EXPECT_EQ(valueOf(answer, "item_nota_fiscal_id"), kNull);
    EXPECT_EQ(allItems(db), before);
  }
}

// ---- SP_512_ALT_ITEM_NF_VEIC_PA --------------------------------------------------------------

TEST(RefdbVehicleAlter, ReplacesTheTextsOfThatVehicleOnly) {
  Database db;
  // Its time is the DATA_ALTERACAO expected below.
  FixedClock clock({2025, 3, 15, 9, 0, 0});
  drivers::ResultSet answer =
      writeCall(db, "EXECUTE SP_512_ALT_ITEM_NF_VEIC_PA 5, 'VW/SBC', ' VEIC 2/2 ', 'X9BWAA05', 9");
  EXPECT_EQ(upperNames(answer.columns),
            upperNames((std::vector<std::string>{"retorno", "Msg_Ret"})));
  expectAccepted(answer);
  // Vehicle 4 of the same invoice keeps its texts.
  EXPECT_EQ(vehicles(db, 2), (Rows{{4, "IPM/MAO", "VEIC 1/2", "9BWAA05U0CP123456"},
                                   {5, "VW/SBC", "VEIC 2/2", "X9BWAA05"}}));
  EXPECT_EQ(db.query("SELECT USUARIO_INTERNET_ID, DATA_ALTERACAO FROM ITEM_NOTA_FISCAL WHERE "
                     "ITEM_NOTA_FISCAL_ID = 5")
                .rows,
            (Rows{{9, "2025-03-15 09:00:00"}}));
}

TEST(RefdbVehicleAlter, RefusesAndChangesNothing) {
  // Reuses VehicleTexts with the item id put into values: three unknown-vehicle cases, among them
  // goods item 3.
  std::vector<VehicleTexts> cases = {
      {"99, 'IPM', 'V1', 'CH1'", kNoVehicle},
      {"null, 'IPM', 'V1', 'CH1'", kNoVehicle},
      {"3, 'IPM', 'V1', 'CH1'", kNoVehicle},  // a goods item
  };
  // Adds every refusing text case from the insert table, applied to vehicle 4; accepted cases are
  // skipped.
  for (const VehicleTexts& t : vehicleTexts())
    if (!t.message.empty()) cases.push_back({"4, " + t.values, t.message});
  Database db;
  const Rows before = allItems(db);
  for (const VehicleTexts& c : cases) {
    SCOPED_TRACE(c.values);
    expectRefused(writeCall(db, "EXECUTE SP_512_ALT_ITEM_NF_VEIC_PA " + c.values + ", 7"),
                  c.message);
    EXPECT_EQ(allItems(db), before);
  }
}

// ---- SP_512_EXC_ITEM_NF_VEIC_PA --------------------------------------------------------------

TEST(RefdbVehicleDelete, DeletesThatVehicleOnce) {
  Database db;
  // Arguments are the vehicle item id and the user.
  drivers::ResultSet answer = writeCall(db, "EXECUTE SP_512_EXC_ITEM_NF_VEIC_PA 4, 7");
  EXPECT_EQ(upperNames(answer.columns),
            upperNames((std::vector<std::string>{"retorno", "Msg_Ret"})));
  expectAccepted(answer);
  EXPECT_EQ(vehicles(db, 2), (Rows{{5, "IPM/MAO", "VEIC 2/2", "9BWAA05U0CP123457"}}));
  // Deleting a vehicle leaves the invoice's goods item in place.
  EXPECT_EQ(goodsItems(db, 2).size(), 1u);
  expectRefused(writeCall(db, "EXECUTE SP_512_EXC_ITEM_NF_VEIC_PA 4, 7"), kNoVehicle);
}

TEST(RefdbVehicleDelete, RefusesAndDeletesNothing) {
  Database db;
  const Rows before = allItems(db);
  // Goods item 6 sits on the frozen invoice 4 yet gets the not-found answer, not the frozen one.
  for (const char* item : {"99", "null", "3", "6"}) {  // 3 and 6 are goods items
    SCOPED_TRACE(item);
    expectRefused(writeCall(db, std::string("EXECUTE SP_512_EXC_ITEM_NF_VEIC_PA ") + item + ", 7"),
                  kNoVehicle);
    EXPECT_EQ(allItems(db), before);
  }
}

// ---- Invoices under an issued CTAC -----------------------------------------------------------

TEST(RefdbItemsUnderCtac, NoItemOfTheRequestChangesOnceACtacIsIssued) {
  // Nothing shown here ties the freeze to the item's type, so the cases cover both procedure
  // families.
  Database db;
  // A vehicle on invoice 4, whose request 2 has its CTAC; request 1 gets one on document 1
  // only, which freezes invoice 3 of document 3 as well. Invoice 5 (a scheduling) stays free.
  db.exec(
      "INSERT INTO ITEM_NOTA_FISCAL (ITEM_NOTA_FISCAL_ID, NOTA_FISCAL_ID, TIPO_ITEM, MARCA, "
      "CONTRAMARCA, CHASSIS) VALUES (50, 4, 'V', 'IPM', 'V1', 'CH1')");
  // Marks one document only, which is enough to freeze every invoice of request 1, as the cases on
  // invoices 1, 2 and 3 show.
  db.exec("UPDATE DOCTO_TRANSPORTE SET FLAG_CTAC_EMITIDO = 'S' WHERE DOCTO_TRANSPORTE_ID = 1");
  struct Case {
    std::string call;
    std::string message;
  } cases[] = {
      {"SP_512_INC_ITEM_NF_PA1 4, 'X', 1, 'UN', 1, 7", kItemsFrozen},
      {"SP_512_INC_ITEM_NF_PA1 3, 'X', 1, 'UN', 1, 7", kItemsFrozen},
      {"SP_512_ALT_ITEM_NF_PA1 6, 'X', 1, 'UN', 1, 7", kItemsFrozen},
      {"SP_512_ALT_ITEM_NF_PA1 3, 'X', 1, 'UN', 1, 7", kItemsFrozen},
      {"SP_512_EXC_ITEM_NF_PA 6, 7", kItemsFrozen},
      {"SP_512_EXC_ITEM_NF_PA 2, 7", kItemsFrozen},
      {"SP_512_INC_ITEM_NF_VEIC_PA 4, 'IPM', 'V2', 'CH2', 7", kVehiclesFrozen},
      {"SP_512_INC_ITEM_NF_VEIC_PA 3, 'IPM', 'V2', 'CH2', 7", kVehiclesFrozen},
      {"SP_512_ALT_ITEM_NF_VEIC_PA 50, 'IPM', 'V2', 'CH2', 7", kVehiclesFrozen},
      {"SP_512_ALT_ITEM_NF_VEIC_PA 4, 'IPM', 'V2', 'CH2', 7", kVehiclesFrozen},
      {"SP_512_EXC_ITEM_NF_VEIC_PA 50, 7", kVehiclesFrozen},
      {"SP_512_EXC_ITEM_NF_VEIC_PA 5, 7", kVehiclesFrozen},
  };
  // Taken after vehicle 50 was inserted, so that row belongs to the expected state.
  const Rows before = allItems(db);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    expectRefused(writeCall(db, "EXECUTE " + c.call), c.message);
    EXPECT_EQ(allItems(db), before);
  }
  // Invoice 5 still accepts both kinds of insert, so the freeze is per request and does not apply
  // to every invoice.
  expectAccepted(writeCall(db, "EXECUTE SP_512_INC_ITEM_NF_PA1 5, 'X', 1, 'UN', 1, 7"));
  expectAccepted(writeCall(db, "EXECUTE SP_512_INC_ITEM_NF_VEIC_PA 5, 'IPM', 'V2', 'CH2', 7"));
}

}  // namespace
}  // namespace nfpa
