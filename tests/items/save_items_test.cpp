// Saving the items of a registered invoice through the public methods: read back, change one
// row, empty one, add one; the returned matrix sent again changes nothing.
#include <gtest/gtest.h>

#include "items/vehicles.h"
#include "support/fixture.h"
#include "support/method_call.h"
#include "validation/values.h"

namespace nfpa {
namespace {

using test::Database;
using test::MethodCall;

const Variant kOk{std::int16_t{0}};
const Variant kFailed{std::int16_t{10}};

long count(Database& db, const std::string& where) {
  return static_cast<long>(
      toInt32(db.query("SELECT COUNT(*) FROM ITEM_NOTA_FISCAL WHERE " + where).rows.at(0).at(0)));
}

// The goods items of invoice 1 as the registration query gives them (column 12).
Variant itemsOfInvoiceOne(Database& db) {
  MethodCall query("gConsulta_NF_PA", db);
  query["INvntSolicit_Embarque_Container_ID"] = Variant(1);
  EXPECT_EQ(query.run(), kOk);
  return query["OUTmtzNota_Fiscal"].array()(12, 0);
}

TEST(SaveItems, ChangeEmptyAddThenResendChangesNothing) {
  Database db;
  Variant items = itemsOfInvoiceOne(db);
  ASSERT_EQ(items.array().bounds(), (std::vector<SafeArray::Bound>{{0, 5}, {0, 1}}));
  // Row 0 altered, row 1 emptied (deleted), a row 2 added.
  SafeArray m({{0, 5}, {0, 2}});
  for (std::int32_t c = 0; c <= 5; ++c)
    for (std::int32_t r = 0; r <= 1; ++r) m(c, r) = items.array()(c, r);
  m(4, 0) = Variant("7");
  for (std::int32_t c = 1; c <= 4; ++c) m(c, 1) = Variant("");
  m(1, 2) = Variant("BOMBA D'AGUA");
  m(2, 2) = Variant("8409");
  m(3, 2) = Variant("UN");
  m(4, 2) = Variant(4);
  m(5, 2) = Variant(3);

  MethodCall save("gGrava_Item_NF_PA", db);
  save["INvntBooking_ID"] = Variant(1);
  save["mtzItem_NF"] = Variant(m);
  save["INvntNota_Fiscal_ID"] = Variant("1");
  ASSERT_EQ(save.run(), kOk) << toText(save["outvntMsg_Ret"]);
  const SafeArray& saved = save["mtzItem_NF"].array();
  ASSERT_TRUE(positiveNumber(saved(0, 2)));
  const std::string newId = toText(saved(0, 2));
  EXPECT_EQ(count(db, "NOTA_FISCAL_ID = 1"), 2);
  EXPECT_EQ(count(db, "ITEM_NOTA_FISCAL_ID = 2"), 0);
  EXPECT_EQ(count(db, "ITEM_NOTA_FISCAL_ID = 1 AND QUANTIDADE = 7"), 1);
  EXPECT_EQ(count(db, "ITEM_NOTA_FISCAL_ID = " + newId +
                          " AND DESC_ITEM = 'BOMBA DAGUA' AND NCM_ID = 3 AND UNIDADE = 'UN'"),
            1);

  // The query shows what was saved; that matrix sent again changes nothing. (The matrix the
  // save returned still holds the deleted row's id: sent again, its delete is refused.)
  Variant readBack = itemsOfInvoiceOne(db);
  ASSERT_EQ(readBack.array().ubound(2), 1);
  const auto before = db.query("SELECT * FROM ITEM_NOTA_FISCAL ORDER BY 1").rows;
  MethodCall again("gGrava_Item_NF_PA", db);
  again["INvntBooking_ID"] = Variant(1);
  again["mtzItem_NF"] = readBack;
  again["INvntNota_Fiscal_ID"] = Variant(1);
  ASSERT_EQ(again.run(), kOk) << toText(again["outvntMsg_Ret"]);
  EXPECT_EQ(db.query("SELECT * FROM ITEM_NOTA_FISCAL ORDER BY 1").rows.size(), before.size());
  EXPECT_EQ(itemsOfInvoiceOne(db), readBack);
}

TEST(SaveItems, InvoiceNotPositiveValidatesOnly) {
  for (const Variant& invoice : {Variant(), Variant(0), Variant("-3")}) {
    Database db;
    MethodCall save("gGrava_Item_NF_PA", db);
    save["INvntBooking_ID"] = Variant(1);
    save["mtzItem_NF"] = Variant("not a matrix");
    save["INvntNota_Fiscal_ID"] = invoice;
    EXPECT_EQ(save.run(), kOk);
    for (const std::string& command : db.trace())
      EXPECT_EQ(command.find("ITEM_NF"), std::string::npos) << command;
  }
}

TEST(SaveItems, NotAMatrixWithAnInvoiceEndsInTheTrap) {
  Database db;
  MethodCall save("gGrava_Item_NF_PA", db);
  save["INvntBooking_ID"] = Variant(1);
  save["mtzItem_NF"] = Variant("not a matrix");
  save["INvntNota_Fiscal_ID"] = Variant(1);
  EXPECT_EQ(save.run(), kFailed);
  EXPECT_EQ(save["outvntMsg_Ret"], Variant("Problema na Gravação do Item de Nota Fiscal. Contacte "
                                           "o Administrador do Sistema."));
  EXPECT_EQ(db.logRows().rows.size(), 1u);
}

TEST(SaveItems, AFailingRowLeavesNothing) {
  // Row 0 is inserted, row 1 names an item that does not exist: the method fails and takes
  // row 0 back; the caller's matrix is as sent, ready to be sent again once corrected.
  Database db;
  const std::string before = db.contents();
  SafeArray m({{0, 5}, {0, 1}});
  m(1, 0) = Variant("PECA A");
  m(2, 0) = Variant("8407");
  m(5, 0) = Variant(1);
  m(0, 1) = Variant(999);
  m(1, 1) = Variant("PECA B");
  m(2, 1) = Variant("8407");
  m(5, 1) = Variant(1);
  MethodCall save("gGrava_Item_NF_PA", db);
  save["INvntBooking_ID"] = Variant(1);
  save["mtzItem_NF"] = Variant(m);
  save["INvntNota_Fiscal_ID"] = Variant(1);
  EXPECT_EQ(save.run(), kFailed);
  EXPECT_EQ(save["outvntMsg_Ret"], Variant("Problema na Alteração do Item da Nota Fiscal PA. "
                                           "Contacte o Administrador do Sistema."));
  EXPECT_EQ(save["mtzItem_NF"], Variant(m));
  EXPECT_EQ(count(db, "DESC_ITEM = 'PECA A'"), 0);
  EXPECT_EQ(db.contents(), before);
  EXPECT_EQ(db.logRows().rows.size(), 1u);  // the cause, written after the rollback
}

TEST(SaveVehicles, InsertAndDeleteOnAnInvoice) {
  Database db;
  SafeArray m({{0, 3}, {0, 2}});
  m(0, 0) = Variant(4);  // stored, emptied: deleted
  m(0, 1) = Variant(5);  // stored, altered
  m(1, 1) = Variant("IPM/MAO");
  m(2, 1) = Variant("VEIC 2/3");
  m(3, 1) = Variant("9BWAA05U0CP123457");
  m(1, 2) = Variant("IPM/MAO");  // new
  m(2, 2) = Variant("VEIC 3/3");
  m(3, 2) = Variant("9BWAA05U0CP123458");
  MethodCall save("gGrava_Item_NF_Veic_PA", db);
  save["mtzItem_NF_Veic"] = Variant(m);
  save["INvntNota_Fiscal_ID"] = Variant(2);
  ASSERT_EQ(save.run(), kOk) << toText(save["outvntMsg_Ret"]);
  EXPECT_EQ(count(db, "ITEM_NOTA_FISCAL_ID = 4"), 0);
  EXPECT_EQ(count(db, "ITEM_NOTA_FISCAL_ID = 5 AND CONTRAMARCA = 'VEIC 2/3'"), 1);
  EXPECT_EQ(count(db, "ITEM_NOTA_FISCAL_ID = " + toText(save["mtzItem_NF_Veic"].array()(0, 2)) +
                          " AND CHASSIS = '9BWAA05U0CP123458'"),
            1);
}

}  // namespace
}  // namespace nfpa

namespace nfpa {
namespace {

TEST(SaveItemsBadInput, ClearMessageOrTrapAndNothingWritten) {
  const std::string items = "gGrava_Item_NF_PA", vehicles = "gGrava_Item_NF_Veic_PA";
  SafeArray oneDimension({{0, 5}});
  oneDimension(1) = Variant("PECA");
  SafeArray narrow({{0, 2}, {0, 0}});  // stops before column 5, which a rule reads
  narrow(1, 0) = Variant("PECA");
  narrow(2, 0) = Variant("8407");
  SafeArray longText({{0, 5}, {0, 0}});
  longText(1, 0) = Variant(std::string(100000, 'x'));
  longText(2, 0) = Variant("8407");
  longText(5, 0) = Variant(1);
  SafeArray nested({{0, 5}, {0, 0}});
  nested(1, 0) = Variant(SafeArray({{0, 1}}));
  nested(2, 0) = Variant("8407");
  nested(5, 0) = Variant(1);
  SafeArray vehicleOneDimension({{0, 3}});
  vehicleOneDimension(1) = Variant("FIAT");
  const std::string consistency =
      "Problema na Consistência do Item da Nota Fiscal. Contacte o Administrador do Sistema.";
  struct Case {
    const char* name;
    const std::string& method;
    Variant matrix;
    std::string message;
  } cases[] = {
      {"OneDimension", items, Variant(oneDimension), consistency},
      {"StopsBeforeAColumnARuleReads", items, Variant(narrow), consistency},
      {"ItemTextOf100000", items, Variant(longText),
       "Preencha Nota Fiscal - Item - Linha1 com, no máximo, 40 caracteres."},
      {"AnArrayAsAnElement", items, Variant(nested), consistency},
      {"VehiclesOneDimension", vehicles, Variant(vehicleOneDimension), consistency},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    const auto before = db.query("SELECT * FROM ITEM_NOTA_FISCAL ORDER BY 1").rows;
    MethodCall save(c.method, db);
    if (c.method == items) {
      save["INvntBooking_ID"] = Variant(1);
      save["mtzItem_NF"] = c.matrix;
    } else {
      save["mtzItem_NF_Veic"] = c.matrix;
    }
    save["INvntNota_Fiscal_ID"] = Variant(1);
    EXPECT_EQ(save.run(), kFailed);
    EXPECT_EQ(save["outvntMsg_Ret"], Variant(c.message));
    EXPECT_EQ(db.query("SELECT * FROM ITEM_NOTA_FISCAL ORDER BY 1").rows, before);
  }
}

TEST(SaveItemsBadInput, SqlInEveryTextColumnIsStoredAsText) {
  // Through the method the character filter cleans the texts; straight to the wrappers an
  // apostrophe travels doubled. Either way the text is data, never SQL.
  const std::string attack = "x'); DELETE FROM ITEM_NOTA_FISCAL; --";
  Database db;
  SafeArray m({{0, 5}, {0, 0}});
  m(1, 0) = Variant(attack.substr(0, 40));
  m(2, 0) = Variant("8407");
  m(3, 0) = Variant(attack.substr(0, 30));
  m(5, 0) = Variant(1);
  MethodCall save("gGrava_Item_NF_PA", db);
  save["INvntBooking_ID"] = Variant(1);
  save["mtzItem_NF"] = Variant(m);
  save["INvntNota_Fiscal_ID"] = Variant(1);
  ASSERT_EQ(save.run(), kOk) << toText(save["outvntMsg_Ret"]);
  EXPECT_EQ(count(db, "1 = 1"), 7);
  EXPECT_EQ(count(db, "DESC_ITEM = 'x DELETE FROM ITEM_NOTA_FISCAL --'"), 1);

  test::RoutineCall call(db);
  const std::string vehicleText = "a'b\"c";
  Variant id;
  const Variant text(vehicleText);
  ASSERT_TRUE(mNFPA::mInclui_Item_NF_Veic_PA(
      call.ctx, Variant(2), {.mark = text, .counterMark = text, .chassis = text}, id, call.msg))
      << toText(call.msg);
  EXPECT_EQ(count(db, "ITEM_NOTA_FISCAL_ID = " + toText(id) + " AND MARCA = 'a''b\"c'"), 1);
}

}  // namespace
}  // namespace nfpa

namespace nfpa {
namespace {

// An item's or a vehicle's id (column 0) that is not a number is a type mismatch, on any row,
// filled or not: the method's trap reports it and nothing is sent, not even the rows before it.
// A stray text in a column that a field validator checks (the quantity) still gets the
// validator's message.
TEST(SaveItemsBadInput, AnIdThatIsNotANumberEndsInTheTrap) {
  const std::string items = "gGrava_Item_NF_PA", vehicles = "gGrava_Item_NF_Veic_PA";
  const std::string trapText =
      "Problema na Gravação do Item de Nota Fiscal. Contacte o Administrador do Sistema.";
  const auto itemRows = [](const Variant& id, const Variant& quantity) {
    SafeArray m({{0, 5}, {0, 1}});
    m(1, 0) = Variant("PECA NOVA");  // new: would be inserted first
    m(2, 0) = Variant("8407");
    m(5, 0) = Variant(1);
    m(0, 1) = id;
    m(1, 1) = Variant("PECA");
    m(2, 1) = Variant("8407");
    m(4, 1) = quantity;
    m(5, 1) = Variant(1);
    return Variant(std::move(m));
  };
  const auto vehicleRows = [](const Variant& id, bool filled) {
    SafeArray m({{0, 3}, {0, 1}});
    m(1, 0) = Variant("FIAT");
    m(2, 0) = Variant("CM-9");
    m(3, 0) = Variant("9BWZZZ377VT004259");
    m(0, 1) = id;
    if (filled) {
      m(1, 1) = Variant("FIAT");
      m(2, 1) = Variant("CM-8");
      m(3, 1) = Variant("9BWZZZ377VT004258");
    }
    return Variant(std::move(m));
  };
  struct Case {
    const char* name;
    const std::string& method;
    Variant matrix;
    std::string message;  // how the message starts (user 1)
  } cases[] = {
      {"ItemLetters", items, itemRows(Variant("abc"), Variant("2")),
       trapText + " - k512NFPA.gGrava_Item_NF_PA -(Tipos incompatíveis"},
      {"ItemTwoSeparators", items, itemRows(Variant("1.234,5"), Variant("2")),
       trapText + " - k512NFPA.gGrava_Item_NF_PA -(Tipos incompatíveis"},
      {"ItemNumberAndLetters", items, itemRows(Variant("1x"), Variant("2")),
       trapText + " - k512NFPA.gGrava_Item_NF_PA -(Tipos incompatíveis"},
      {"VehicleFilledRow", vehicles, vehicleRows(Variant("abc"), true),
       trapText + " - k512NFPA.gGrava_Item_NF_Veic_PA -(Tipos incompatíveis"},
      {"VehicleEmptiedRow", vehicles, vehicleRows(Variant("x"), false),
       trapText + " - k512NFPA.gGrava_Item_NF_Veic_PA -(Tipos incompatíveis"},
      {"QuantityLettersGoToTheirValidator", items, itemRows(Variant(1), Variant("abc")),
       "Preencha Qtde - Item - Linha2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    const std::string before = db.contents();
    MethodCall save(c.method, db, Variant(1));
    if (c.method == items) {
      save["INvntBooking_ID"] = Variant(1);
      save["mtzItem_NF"] = c.matrix;
    } else {
      save["mtzItem_NF_Veic"] = c.matrix;
    }
    save["INvntNota_Fiscal_ID"] = Variant(2);
    db.clearTrace();
    EXPECT_EQ(save.run(), kFailed);
    const std::string msg = toText(save["outvntMsg_Ret"]);
    EXPECT_TRUE(msg.starts_with(c.message)) << msg;
    EXPECT_EQ(db.contents(), before);
    for (const std::string& command : db.trace())
      EXPECT_EQ(command.find("ITEM_NF"), std::string::npos) << command;
  }
}

}  // namespace
}  // namespace nfpa

namespace nfpa {
namespace {

// A letter where a number belongs (the NCM, the quantity) fills its item row: the row is
// checked and its validator refuses the letter, on a stored row and on a new one. Taken as
// empty, a stored row holding only the letter was deleted with result 0.
TEST(SaveItemsBadInput, ALetterInANumberColumnFillsItsRow) {
  struct Case {
    const char* name;
    Variant bookingId;  // 1 asks for an NCM on every row, 12 does not
    Variant id;         // of the row holding the letter
    std::int32_t column;
    std::string message;
  } cases[] = {
      {"NcmOnAStoredRow", Variant(1), Variant(1), 2,
       "Preencha NCM - Item - Linha1 com valor numérico"},
      {"NcmOnANewRow", Variant(1), Variant(""), 2,
       "Preencha NCM - Item - Linha1 com valor numérico"},
      {"QuantityOnAStoredRow", Variant(12), Variant(1), 4,
       "Preencha Qtde - Item - Linha1 com valor numérico"},
      {"QuantityOnANewRow", Variant(12), Variant(""), 4,
       "Preencha Qtde - Item - Linha1 com valor numérico"},
      // Where every row needs an NCM, the row's own empty NCM is named first.
      {"QuantityWhereAnNcmIsRequired", Variant(1), Variant(1), 4, "Preencha NCM - Item - Linha1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    const std::string before = db.contents();
    // Row 0 holds only the letter; row 1 is the invoice's other stored item, unchanged.
    SafeArray m({{0, 5}, {0, 1}});
    m(0, 0) = c.id;
    for (std::int32_t column = 1; column <= 5; ++column) m(column, 0) = Variant("");
    m(c.column, 0) = Variant("abc");
    m(0, 1) = Variant(2);
    m(1, 1) = Variant("KIT");
    m(2, 1) = Variant("8484");
    m(3, 1) = Variant("JOGO");
    m(4, 1) = Variant("2");
    m(5, 1) = Variant(3);
    MethodCall save("gGrava_Item_NF_PA", db);
    save["INvntBooking_ID"] = c.bookingId;
    save["mtzItem_NF"] = Variant(std::move(m));
    save["INvntNota_Fiscal_ID"] = Variant(1);
    db.clearTrace();
    EXPECT_EQ(save.run(), kFailed);
    EXPECT_EQ(save["outvntMsg_Ret"], Variant(c.message));
    EXPECT_EQ(db.contents(), before);
    for (const std::string& command : db.trace())
      EXPECT_EQ(command.find("ITEM_NF"), std::string::npos) << command;
  }
}

}  // namespace
}  // namespace nfpa
