// CPF and CNPJ check digits, under both decimal separators (the functions ignore the locale).
#include "validation/tax_numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

// One row of the table: the input and the verdict expected from each validator. At most one of the
// two flags is true in any row, since an 11-digit CPF and a 14-digit CNPJ never overlap.
struct Case {
  const char* why;
  // A Variant rather than a string, so a double, a null and an empty Variant can be passed too;
  // the double 52998224725.0 is expected to pass as a CPF.
  Variant text;
  bool cpf;
  bool cnpj;
};

// The "remainders" rows show that a remainder of 0 or 1 gives check digit 0. Formatting, blanks,
// letters and wrong lengths are all refused, so only bare digits are accepted.
const Case kCases[] = {
    {"valid CPF", "11144477735", true, false},
    {"another valid CPF", "52998224725", true, false},
    {"valid CPF with leading zeros", "00000000191", true, false},
    {"valid CPF, remainders 1 then 0: both check digits 0", "00829911200", true, false},
    {"valid CPF, remainders 0 then 1: both check digits 0", "00842581600", true, false},
    {"CPF with its last digit changed", "11144477736", false, false},
    {"CPF with its first check digit changed", "11144477745", false, false},
    {"CPF of eleven equal digits", "11111111111", false, false},
    {"CPF of eleven zeros", "00000000000", false, false},
    {"CPF of 10 digits", "1114447773", false, false},
    {"CPF of 12 digits", "111444777350", false, false},
    {"formatted CPF", "111.444.777-35", false, false},
    {"CPF with a blank before it", " 11144477735", false, false},
    {"CPF with a blank after it", "11144477735 ", false, false},
    {"CPF with a letter in the base", "1114447773a", false, false},
    {"CPF with a multi-byte character", "111444777ç5", false, false},
    {"CPF as a number", 52998224725.0, true, false},
    {"valid CNPJ", "11222333000181", false, true},
    {"another valid CNPJ", "11144477700061", false, true},
    {"valid CNPJ, remainders 1 then 0: both check digits 0", "00000829911200", false, true},
    {"valid CNPJ, remainders 0 then 1: both check digits 0", "00000842581600", false, true},
    {"CNPJ with its last digit changed", "11222333000180", false, false},
    {"CNPJ of fourteen equal digits", "00000000000000", false, false},
    {"CNPJ of fourteen ones", "11111111111111", false, false},
    {"CNPJ of 13 digits", "1122233300018", false, false},
    {"formatted CNPJ", "11.222.333/0001-81", false, false},
    {"empty text", "", false, false},
    {"blanks only", "           ", false, false},
    {"blanks only, CNPJ length", "              ", false, false},
    {"null", Variant::null(), false, false},
    {"empty", Variant(), false, false},
};

// Points into the static kCases, so the pointer stays valid for the whole suite.
struct Param {
  const Case* c;
  char separator;
};

// Each case once per separator, all '.' runs first: 31 cases give 62 parameters.
std::vector<Param> params() {
  std::vector<Param> out;
  for (char sep : {'.', ','})
    for (const Case& c : kCases) out.push_back({&c, sep});
  return out;
}

class CpfAndCnpjCheckDigits : public testing::TestWithParam<Param> {};

TEST_P(CpfAndCnpjCheckDigits, Verdicts) {
  const Case& c = *GetParam().c;
  // The separator is set for the rest of this test only, so a verdict that changed with the locale
  // would fail in one of its two runs.
  test::DecimalSeparator guard(GetParam().separator);
  EXPECT_EQ(gValida_CPF(c.text), c.cpf);
  EXPECT_EQ(gValida_CNPJ(c.text), c.cnpj);
}

INSTANTIATE_TEST_SUITE_P(TaxNumber, CpfAndCnpjCheckDigits, testing::ValuesIn(params()),
                         test::namedBy([](const Param& p) {
                           // Each case's reason is unique, and the suffix separates its two runs,
                           // so every name differs.
                           return std::string(p.c->why) +
                                  (p.separator == '.' ? " point" : " comma");
                         }));

}  // namespace
}  // namespace nfpa
