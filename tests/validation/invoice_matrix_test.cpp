// Row tests of the invoice matrix and the check for an invoice number entered twice.
#include "validation/invoice_matrix.h"

#include <gtest/gtest.h>

#include <random>

#include "db/literals.h"
#include "support/case_names.h"
#include "support/fixture.h"
#include "validation/values.h"

namespace nfpa {
namespace {

// The rule as it reads: every pair of rows i < j in row order.
std::optional<std::string> pairwise(const SafeArray& m) {
  // Rows are the second dimension and columns the first, so the scan walks rows from lbound(2) and
  // compares column 1. With i outside and j inside, the first opening row that has any later match
  // wins: in A, B, B, A, row 0 pairs with row 3 before rows 1 and 2 are tried, which gives Linha
  // 4.
  for (std::int32_t i = m.lbound(2); i <= m.ubound(2); ++i)
    for (std::int32_t j = i + 1; j <= m.ubound(2); ++j) {
      // A row whose number is null or empty text opens no comparison. A number made of blanks does
      // open one, because this test is not trimmed.
      if (toText(gNulo_Para_Vazio(m(1, i))).empty()) continue;
      if (m(1, j).isNull()) continue;  // a comparison with null is never true
      // Both sides are trimmed, so " 7" and "7 " match. The message quotes row i untrimmed and
      // gives row j plus one as the line, whatever the lower bound: rows from 5 put the match at
      // row 7, which gives Linha 8.
      if (toText(trimmed(m(1, i))) == toText(trimmed(m(1, j))))
        return "A Nota Fiscal " + toText(m(1, i)) + " - Linha " + std::to_string(j + 1) +
               " já está cadastrada para este Embarcador/Destinatário. ";
    }
  return std::nullopt;
}

// Builds a matrix with columns 0 to 14 and one row per entry, numbered from firstRow. Only column
// 1 is set; every other cell keeps its default Variant.
SafeArray numbers(std::int32_t firstRow, const std::vector<Variant>& column1) {
  SafeArray m({{0, 14}, {firstRow, firstRow + static_cast<std::int32_t>(column1.size()) - 1}});
  for (std::size_t r = 0; r < column1.size(); ++r)
    m(1, firstRow + static_cast<std::int32_t>(r)) = column1[r];
  return m;
}

// One case of the table: the number column starting at firstRow, and the expected message, which
// is nullopt when no number repeats.
struct NumbersCase {
  const char* name;
  std::int32_t firstRow;
  std::vector<Variant> column1;
  std::optional<std::string> message;
};

std::vector<NumbersCase> numbersCases() {
  // e is a default empty Variant and null a null one, and the scan treats them apart. A blank row
  // can match a later empty row but never a later null one.
  const Variant e, null = Variant::null();
  return {
      {"Unique", 0, {"1", "2", "3"}, std::nullopt},
      {"SecondRepeatsFirst",
       0,
       {"10", " 10 "},
       "A Nota Fiscal 10 - Linha 2 já está cadastrada "
       "para este Embarcador/Destinatário. "},
      {"SmallestFirstRowWins",
       0,
       {"A", "B", "B", "A"},
       "A Nota Fiscal A - Linha 4 já está cadastrada para este Embarcador/Destinatário. "},
      {"UntrimmedQuoted",
       5,
       {" 7", e, "7 "},
       "A Nota Fiscal  7 - Linha 8 já está cadastrada para este Embarcador/Destinatário. "},
      {"RowsFromOne",
       1,
       {"X", "X"},
       "A Nota Fiscal X - Linha 3 já está cadastrada para este Embarcador/Destinatário. "},
      {"EmptyRowsNeverOpen", 0, {"", e, "", null}, std::nullopt},
      {"BlanksCollideWithALaterEmpty",
       0,
       {"", "  ", null, e},
       "A Nota Fiscal    - Linha 4 já está cadastrada para este Embarcador/Destinatário. "},
      {"NumberAndTextAlike",
       -3,
       {12, "12"},
       "A Nota Fiscal 12 - Linha -1 já está cadastrada para este Embarcador/Destinatário. "},
      {"SeriesPlaysNoPart", 0, {"1", "2"}, std::nullopt},
  };
}

class CasesAsTheRuleReads : public testing::TestWithParam<NumbersCase> {};

TEST_P(CasesAsTheRuleReads, Message) {
  const NumbersCase& c = GetParam();
  const SafeArray m = numbers(c.firstRow, c.column1);
  // Both the routine and the reference scan must give the expected message, so each case also
  // checks that the table agrees with the rule as written.
  EXPECT_EQ(mNFPA::repeatedInvoiceNumber(m), c.message);
  EXPECT_EQ(pairwise(m), c.message);
}

INSTANTIATE_TEST_SUITE_P(RepeatedInvoiceNumber, CasesAsTheRuleReads,
                         testing::ValuesIn(numbersCases()),
                         test::namedBy([](const NumbersCase& c) { return c.name; }));

TEST(RepeatedInvoiceNumber, SameAnswerAsThePairwiseScan) {
  const std::vector<Variant> alphabet = {Variant("A"), Variant(" A"), Variant("B"),
                                         Variant(""),  Variant("  "), Variant::null(),
                                         Variant(),    Variant(1),    Variant("1 ")};
  // A fixed seed makes the trials repeat identically. The alphabet mixes padded, blank, null,
  // empty, numeric and number-like text, so trimming, nulls and number-text matches all come up.
  std::mt19937 random(2026);
  for (int trial = 0; trial < 2000; ++trial) {
    // Between 1 and 8 rows, with a lower bound of 0, 1 or 2.
    const std::int32_t rows = 1 + static_cast<std::int32_t>(random() % 8);
    std::vector<Variant> column1;
    for (std::int32_t r = 0; r < rows; ++r) column1.push_back(alphabet[random() % alphabet.size()]);
    const SafeArray m = numbers(static_cast<std::int32_t>(random() % 3), column1);
    // ASSERT stops at the first disagreement, and the streamed trial index locates it.
    ASSERT_EQ(mNFPA::repeatedInvoiceNumber(m), pairwise(m)) << trial;
  }
}

// One cell, given by its column and value, placed in row 0 of an otherwise default matrix, with
// the two verdicts expected for that row.
struct RowCase {
  const char* name;
  std::int32_t column;
  Variant value;
  bool filled, stored;
};

const RowCase kRowCases[] = {
    {"Nothing", 1, Variant(), false, false},
    {"NumberOfBlanks", 1, Variant("   "), false, false},
    {"Series", 2, Variant("A"), true, false},
    {"KindOfGoods", 3, Variant("Pecas"), true, false},
    {"ZeroWeight", 5, Variant("0"), false, false},
    {"Weight", 5, Variant("1,5"), true, false},
    {"LettersInAValueFill", 7, Variant("abc"), true, false},
    {"LettersInTheNcmFill", 4, Variant(" x "), true, false},
    {"FilteredAwayToNothing", 6, Variant("  "), false, false},
    {"PackagesOnly", 9, Variant(" 3 "), true, false},
    {"IdOnly", 0, Variant("12"), false, true},
    {"TransportDocumentIsNotContent", 10, Variant(5), false, false},
};

class FilledAndStored : public testing::TestWithParam<RowCase> {};

TEST_P(FilledAndStored, Verdicts) {
  const RowCase& c = GetParam();
  // The separator is a comma for the scope of the test, so "1,5" in the weight column is expected
  // to fill the row while "0" is not.
  test::DecimalSeparator comma(',');
  SafeArray m({{0, 14}, {0, 0}});
  // Only this cell differs from the default. In these cases a value in column 0 alone marks the
  // row stored, and column 10 counts as neither filled nor stored.
  m(c.column, 0) = c.value;
  EXPECT_EQ(mNFPA::invoiceRowFilled(m, 0), c.filled);
  EXPECT_EQ(mNFPA::invoiceRowStored(m, 0), c.stored);
}

INSTANTIATE_TEST_SUITE_P(InvoiceRows, FilledAndStored, testing::ValuesIn(kRowCases),
                         test::namedBy([](const RowCase& c) { return c.name; }));

// No validator covers the id: a letter there is a type mismatch, neither stored nor new.
TEST(InvoiceRows, ALetterInTheIdIsATypeMismatch) {
  test::DecimalSeparator comma(',');
  SafeArray m({{0, 14}, {0, 0}});
  m(0, 0) = Variant("abc");
  // errorOf runs the call and returns the number of the error it raised. invoiceRowStored is
  // expected to raise 13 here rather than return.
  EXPECT_EQ(test::errorOf([&] { mNFPA::invoiceRowStored(m, 0); }), 13);
}

}  // namespace
}  // namespace nfpa
