// Goods and vehicle items: the validation rules of a whole matrix, in their order.
#include "items/items.h"
#include "items/vehicles.h"

#include <gtest/gtest.h>

#include "support/case_names.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::Database;
using test::RoutineCall;

// A matrix of columns 0..lastColumn whose rows start at `firstRow`, one row per entry.
Variant matrix(std::int32_t lastColumn, std::int32_t firstRow,
               const std::vector<std::vector<Variant>>& rows) {
  // Adds one to lastColumn because test::matrixOf takes a column count: goods passes 5 and gets
  // six columns, 0..5. Row indexes start at firstRow, so the messages' line numbers follow from
  // it.
  return Variant(test::matrixOf(lastColumn + 1, rows, firstRow));
}

// A goods matrix (columns 0..5) and a vehicle matrix (columns 0..3).
Variant goods(std::int32_t firstRow, const std::vector<std::vector<Variant>>& rows) {
  // With firstRow 3 the only row has index 3, and ItemTextOf41 expects its message to name Linha4,
  // one more than the index.
  return matrix(5, firstRow, rows);
}
Variant vehicles(std::int32_t firstRow, const std::vector<std::vector<Variant>>& rows) {
  return matrix(3, firstRow, rows);
}

// The proposal lookup answering the given NCM flag (no row for nullptr).
void proposalWithNcmFlag(Database& db, const char* flag) {
  // Replaces the stored procedure so that the routine's proposal lookup returns one row whose
  // flag_ncm is the given flag. For nullptr the query's WHERE 1 = 0 returns no row, which the
  // routine treats as no proposal.
  db.replaceProcedure(
      "SP_512_CON_PROP_PA", "booking_id",
      flag ? std::string("SELECT 'N' AS flag_container_proprio, 1 AS "
                         "TAB_TIPO_MODAL_TRANSPORTE_ID, 1 AS tipo_proposta_id, 'N' AS flag_veic, "
                         "'") +
                 flag + "' AS flag_ncm, 1 AS familia_produto_id;"
           : std::string("SELECT 1 AS flag_ncm WHERE 1 = 0;"));
}

// One row-rule case for mConsiste_Item_NF_PA: the booking and matrix it is given, and the message
// it must set, or nullptr when it must return true.
struct ItemCase {
  const char* name;
  const char* ncmFlag;  // of the proposal; nullptr: no proposal
  Variant booking;
  Variant matrix;
  const char* message;  // nullptr: valid
};

std::vector<ItemCase> itemCases() {
  // e is a default Variant and null is Variant::null(). They are different inputs: NullNcmIdPasses
  // accepts a null NCM id where NcmWithoutItsId rejects "".
  const Variant e;  // an empty element
  const Variant null = Variant::null();
  // Where one row breaks several rules, the message names the first rule checked. Spacing such as
  // "Linha 1" against "Linha1" differs between rules and is matched exactly.
  return {
      {"NotAnArray", "S", Variant(5), Variant("x"), nullptr},
      {"NoBookingAndNoNcm", "N", Variant(0), goods(5, {{e, "Pecas", e, "UN", 2, e}}),
       "Preencha NCM - Item - Linha 1"},
      {"NcmFlagSWithoutNcm", "S", Variant(5), goods(0, {{e, "Pecas", "", "UN", 2, e}}),
       "Preencha NCM - Item - Linha 1"},
      // No proposal leaves the flag empty: only "N" makes the NCM optional.
      {"NoProposalLeavesTheFlagEmpty", nullptr, Variant(5), goods(0, {{e, "Pecas", e, e, e, e}}),
       "Preencha NCM - Item - Linha1"},
      {"NcmOptional", "N", Variant(5), goods(0, {{e, "Pecas", e, "UN", 2, e}}), nullptr},
      {"NcmOfThreeDigits", "N", Variant(5), goods(0, {{e, "Pecas", "123", "UN", 2, 77}}),
       "O campo NCM da linha 1 deve contem 4 dígitos."},
      {"NcmWithoutItsId", "S", Variant(5),
       goods(0, {{e, e, "8407", e, e, 77}, {e, "Pecas", "1234", "UN", 2, ""}}),
       "Informe um código NCM válido para o campo da linha 2"},
      {"NullNcmIdPasses", "S", Variant(5), goods(0, {{e, "Pecas", "1234", "UN", 2, null}}),
       nullptr},
      // Letters in the NCM fill the row, and count as the NCM every row may need: the NCM's
      // validator names them.
      {"NcmNotANumber", "N", Variant(5), goods(0, {{e, "Pecas", "84A7", "UN", 2, 77}}),
       "Preencha NCM - Item - Linha1 com valor numérico"},
      {"OnlyNcmLettersReachTheValidator", "S", Variant(5),
       goods(0, {{e, "Pecas", "ABCD", "UN", 2, 77}}),
       "Preencha NCM - Item - Linha1 com valor numérico"},
      {"QuantityLetters", "N", Variant(5), goods(0, {{e, "Pecas", e, "UN", "dois", e}}),
       "Preencha Qtde - Item - Linha1 com valor numérico"},
      {"ItemTextOf41", "N", Variant(5), goods(3, {{e, std::string(41, 'x'), e, e, e, e}}),
       "Preencha Nota Fiscal - Item - Linha4 com, no máximo, 40 caracteres."},
      {"UnitOf31", "N", Variant(5), goods(0, {{e, "Pecas", e, std::string(31, 'u'), e, e}}),
       "Preencha Unidade - Item - Linha1 com, no máximo, 30 caracteres."},
      {"QuantityZero", "N", Variant(5), goods(0, {{e, "Pecas", e, "UN", "0", e}}),
       "Qtde - Item - Linha1 deve ser igual ou maior que 1"},
      {"EmptyRowsAreSkipped", "S", Variant(5),
       goods(0, {{e, "  ", "0", " ", "", 99}, {e, "Pecas", "8407", "UN", 2, 77}}), nullptr},
  };
}

class ItemRulesInOrder : public testing::TestWithParam<ItemCase> {};

// Presets msg to "anterior", so a passing case also proves the routine leaves the message as it
// was. The case's matrix is copied first because the routine takes it by reference and may rewrite
// it.
TEST_P(ItemRulesInOrder, Message) {
  const ItemCase& c = GetParam();
  Database db;
  proposalWithNcmFlag(db, c.ncmFlag);
  RoutineCall call(db);
  call.msg = Variant("anterior");
  Variant matrix = c.matrix;
  EXPECT_EQ(mNFPA::mConsiste_Item_NF_PA(call.ctx, c.booking, matrix, call.msg),
            c.message == nullptr);
  EXPECT_EQ(call.msg, Variant(c.message ? c.message : "anterior"));
}

// namedBy makes each case's name its test name, so names must be unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(ItemChecks, ItemRulesInOrder, testing::ValuesIn(itemCases()),
                         test::namedBy([](const ItemCase& c) { return c.name; }));

// The routine rewrites filled cells of the matrix it is given, addressed (column, row): "Peca's
// (A)" becomes "Pecas A" and "U;N" becomes "UN", while the call still returns true.
TEST(ItemChecks, FilledRowsAreCleanedInPlace) {
  Database db;
  proposalWithNcmFlag(db, "N");
  RoutineCall call(db);
  Variant m = goods(0, {{Variant(), "Peca's (A)", Variant(), "U;N", Variant(), Variant()}});
  ASSERT_TRUE(mNFPA::mConsiste_Item_NF_PA(call.ctx, Variant(5), m, call.msg));
  EXPECT_EQ(m.array()(1, 0), Variant("Pecas A"));
  EXPECT_EQ(m.array()(3, 0), Variant("UN"));
}

struct VehicleCase {
  const char* name;
  Variant matrix;
  const char* message;
};

// NotAnArray yields a message rather than true. AllBlankEvenWhenStored's row has id 7 and blank
// texts, and its mark is still required. In NoCounterMark the row with blank texts and no id is
// passed over, and the next row, at index 2, is named Linha3.
std::vector<VehicleCase> vehicleCases() {
  const Variant e;
  return {
      {"NotAnArray", Variant(), "Nenhum item de veiculo informado para a linha1"},
      {"AllBlankEvenWhenStored", vehicles(0, {{7, " ", "", e}}), "Preencha Marca - Linha 1"},
      {"Valid", vehicles(0, {{e, "FIAT", "CM1", std::string(20, 'C')}}), nullptr},
      {"NoCounterMark", vehicles(1, {{e, "  ", "", e}, {e, "FIAT", "", "9BW"}}),
       "Preencha Contramarca - Linha3"},
      {"ChassisOf21", vehicles(0, {{e, "FIAT", "CM1", std::string(21, 'C')}}),
       "Preencha Chassis - Linha1 com, no máximo, 20 caracteres."},
      {"MarkOf31", vehicles(0, {{e, std::string(31, 'M'), "CM1", "9BW"}}),
       "Preencha Marca - Linha1 com, no máximo, 30 caracteres."},
  };
}

class VehicleRulesInOrder : public testing::TestWithParam<VehicleCase> {};

// Unlike the goods check, no proposal is set up. trace() must stay empty, so the vehicle rules run
// without sending any command to the database.
TEST_P(VehicleRulesInOrder, Message) {
  const VehicleCase& c = GetParam();
  Database db;
  RoutineCall call(db);
  call.msg = Variant("anterior");
  Variant matrix = c.matrix;
  EXPECT_EQ(mNFPA::mConsiste_Item_NF_Veic_PA(call.ctx, matrix, call.msg), c.message == nullptr);
  EXPECT_EQ(call.msg, Variant(c.message ? c.message : "anterior"));
  EXPECT_TRUE(db.trace().empty());
}

INSTANTIATE_TEST_SUITE_P(VehicleChecks, VehicleRulesInOrder, testing::ValuesIn(vehicleCases()),
                         test::namedBy([](const VehicleCase& c) { return c.name; }));

}  // namespace
}  // namespace nfpa
