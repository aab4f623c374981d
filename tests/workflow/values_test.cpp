// The confirmation of invoices whose value of the goods and insured value differ.
#include <gtest/gtest.h>

#include "db/matrices.h"
#include "support/fixture.h"
#include "workflow/request.h"

namespace nfpa {
namespace {

using test::Database;
using test::RoutineCall;

// A matrix of rows (number, value of the goods, insured value, confirmation flag).
Variant matrixOf(const std::vector<std::vector<Variant>>& rows, std::int32_t firstRow = 0) {
  using namespace matrix::invoice;
  // Rows are laid in from firstRow, each giving number, goods value, insured value and
  // confirmation flag in that order; the tests read the flag back at column 11.
  return Variant(test::matrixOf(kColumns, rows, firstRow,
                                {kNumber, kGoodsValue, kInsuredValue, kValuesConfirmed}));
}

// A null invoice number leaves the gap before " estão" empty, as the NullNumberInTheQuestion case
// expects.
std::string question(const std::string& number) {
  return "O Valor informado nos campos Val. Mercadoria e Val. Averbado da Nota Fiscal " + number +
         " estão diferentes. Confirma a gravação da Nota Fiscal ?";
}

// Values are compared to the hundredth, so 12 against 12,001 passes and 0,125 rounds to 0,13.
// Every row up to and including the first difference gets "S", later rows keep their flag, and
// rows flagged "S" or "X" are skipped.
TEST(ValueConfirmation, AsksOnceForTheFirstRowWhoseValuesDiffer) {
  // The values are written with a decimal comma, so the separator is set to ',' for this test.
  test::DecimalSeparator comma(',');
  const Variant e;
  struct Case {
    const char* name;
    std::vector<std::vector<Variant>> rows;
    bool accepted;
    std::string message;
    std::vector<Variant> flags;  // column 11 afterwards
  } cases[] = {
      {"SameToTheHundredth", {{"1", "12", "12,001", e}}, true, "", {"S"}},
      {"DifferByAHundredth", {{"1", "12", "12,01", ""}}, false, question("1"), {"S"}},
      {"HalfAHundredthRoundsUp", {{"1", "0,125", "0,13", "N"}}, true, "", {"S"}},
      {"StopsAtTheFirstDifference",
       {{"1", "5", "5", e}, {"2", "5", "6", e}, {"3", "7", "8", e}},
       false,
       question("2"),
       {"S", "S", e}},
      {"ConfirmedRowsAreNotCompared",
       {{"1", "5", "6", "S"}, {"2", "5", "6", "X"}},
       true,
       "",
       {"S", "X"}},
      {"AnEmptyRowIsComparedAndMarked", {{e, e, e, e}}, true, "", {"S"}},
      {"NullNumberInTheQuestion", {{Variant::null(), "1", "2", e}}, false, question(""), {"S"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    RoutineCall call(db);
    // Starting the rows at 3 checks that the routine follows the matrix's own first row.
    Variant m = matrixOf(c.rows, 3);
    EXPECT_EQ(mNFPA::mConsiste_Valores_NF(call.ctx, m, call.msg), c.accepted);
    EXPECT_EQ(call.msg, c.accepted ? Variant() : Variant(c.message));
    for (std::size_t r = 0; r < c.flags.size(); ++r)
      EXPECT_EQ(m.array()(11, 3 + static_cast<std::int32_t>(r)), c.flags[r]) << r;
  }
}

// The matrix is changed in place: the first call stops at row 1 and marks it, the second stops at
// row 2, and the third finds both rows marked.
TEST(ValueConfirmation, TheSameMatrixSentAgainPasses) {
  Database db;
  RoutineCall call(db);
  Variant m = matrixOf({{"1", "5", "6", Variant()}, {"2", "7", "8", Variant()}});
  EXPECT_FALSE(mNFPA::mConsiste_Valores_NF(call.ctx, m, call.msg));
  EXPECT_FALSE(mNFPA::mConsiste_Valores_NF(call.ctx, m, call.msg));
  EXPECT_EQ(call.msg, Variant(question("2")));
  EXPECT_TRUE(mNFPA::mConsiste_Valores_NF(call.ctx, m, call.msg));
}

TEST(ValueConfirmation, NotAMatrixEndsInTheTrap) {
  for (int user : {7, 1}) {
    Database db;
    RoutineCall call(db, Variant(user));
    Variant notAMatrix("x");
    EXPECT_FALSE(mNFPA::mConsiste_Valores_NF(call.ctx, notAMatrix, call.msg));
    const std::string text =
        "Problema na Verificação dos valores das Notas Fiscais. Contacte o Administrador do "
        "Sistema.";
    // Only user 1 gets the routine name and detail after the text; both users leave one log row.
    if (user == 1)
      EXPECT_TRUE(toText(call.msg).starts_with(text + " - k512NFPA.mConsiste_Valores_NF -("));
    else
      EXPECT_EQ(call.msg, Variant(text));
    EXPECT_EQ(db.logRows().rows.size(), 1u);
  }
}

}  // namespace
}  // namespace nfpa
