// The field validators, every case under both decimal separators unless it belongs to one.
#include "validation/field_validators.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::DecimalSeparator;

// Picks which validator run() calls.
enum class Routine { Inteiro, Numero, String };

const Variant kNull = Variant::null();
constexpr const char* kUntouched = "mensagem anterior";
// kBoth in Case::separator runs the case under both decimal separators; '.' or ',' limits it to
// that one.
constexpr char kBoth = 0;

// One validator case: the inputs, the expected accept or refuse, the message, and the value the
// caller holds afterwards.
struct Case {
  const char* name;
  char separator;  // kBoth, '.' or ','
  Routine routine;
  Variant label;
  Variant value;
  Variant minimum;  // the maximum length for gConsiste_String
  Variant maximum;
  Variant required;
  bool accepted;
  std::string message;  // kUntouched when the validator must not write one
  Variant cleaned;      // the value the caller holds afterwards
};

// Gives the three validators one signature. gConsiste_String takes no maximum, so its length limit
// travels in minimum and maximum is ignored. The final return is reached only for a value outside
// the enum.
bool run(Routine routine, const Variant& label, Variant& value, const Variant& minimum,
         const Variant& maximum, const Variant& user, Variant& msg, const Variant& required) {
  switch (routine) {
    case Routine::Inteiro:
      return gConsiste_Inteiro(label, value, minimum, maximum, user, msg, required);
    case Routine::Numero:
      return gConsiste_Numero(label, value, minimum, maximum, user, msg, required);
    case Routine::String:
      return gConsiste_String(label, value, minimum, user, msg, required);
  }
  return false;
}

// Length fixtures. k40WithCedilla is 40 characters in 41 UTF-8 bytes and is accepted at a limit of
// 40, which shows that length is counted in characters. k41WithApostrophe is 41 characters before
// cleaning and 40 after, so it passes.
const std::string k41(41, 'a');
const std::string k40WithCedilla = std::string(39, 'a') + "ç";      // 40 characters, 41 bytes
const std::string k41WithCedilla = std::string(40, 'a') + "ç";      // 41 characters
const std::string k41WithApostrophe = std::string(39, 'a') + "'b";  // 40 once cleaned
const std::string kTooLong = "Preencha Nome com, no máximo, 40 caracteres.";
const std::string kThousands =
    "O campo Quantidade não permite a digitação de números com uso de separador de milhar(.)";
const std::string kDecimals =
    "O campo Quantidade não permite a digitação de números com casas decimais(,)";

const std::vector<Case>& cases() {
  using R = Routine;
  // The table pins these rules. A text limit is read from its leading number ("40abc" is 40), and
  // 0, "", "abc" or null mean no limit. Only "N" makes a field optional; "n" and no flag count as
  // required. The characters ' < > ( ) ; % & + " are removed even when the value is refused, and a
  // value made only of those or of blanks counts as empty. Numbers compare as numbers ("9" is
  // below "10"). A point is always refused as a thousands separator. A comma is accepted only by
  // gConsiste_Numero in the comma locale.
  static const std::vector<Case> c = {
      // Text: length in characters, after cleaning.
      {"TextTooLong", kBoth, R::String, "Nome", k41, 40, {}, "S", false, kTooLong, k41},
      {"TextAtMaximumWithMultiByte",
       kBoth,
       R::String,
       "Nome",
       k40WithCedilla,
       40,
       {},
       "S",
       true,
       kUntouched,
       k40WithCedilla},
      {"TextTooLongWithMultiByte",
       kBoth,
       R::String,
       "Nome",
       k41WithCedilla,
       40,
       {},
       "S",
       false,
       kTooLong,
       k41WithCedilla},
      {"TextLengthCountedAfterCleaning",
       kBoth,
       R::String,
       "Nome",
       k41WithApostrophe,
       40,
       {},
       "S",
       true,
       kUntouched,
       std::string(39, 'a') + "b"},
      {"TextMaximumByLeadingValue",
       kBoth,
       R::String,
       "Nome",
       k41,
       "40abc",
       {},
       "S",
       false,
       kTooLong,
       k41},
      {"TextMaximumZeroIsNoLimit",
       kBoth,
       R::String,
       "Nome",
       k41,
       0,
       {},
       "S",
       true,
       kUntouched,
       k41},
      {"TextMaximumEmptyIsNoLimit",
       kBoth,
       R::String,
       "Nome",
       k41,
       "",
       {},
       "S",
       true,
       kUntouched,
       k41},
      {"TextMaximumNotNumericIsNoLimit",
       kBoth,
       R::String,
       "Nome",
       k41,
       "abc",
       {},
       "S",
       true,
       kUntouched,
       k41},
      {"TextMaximumNullIsNoLimit",
       kBoth,
       R::String,
       "Nome",
       k41,
       kNull,
       {},
       "S",
       true,
       kUntouched,
       k41},
      // Empty fields and the required flag.
      {"EmptyRequired", kBoth, R::String, "Nome", "", 40, {}, "S", false, "Preencha Nome", ""},
      {"EmptyOptional", kBoth, R::String, "Nome", "", 40, {}, "N", true, kUntouched, ""},
      {"NullRequired", kBoth, R::String, "Nome", kNull, 40, {}, "S", false, "Preencha Nome", kNull},
      {"NullOptional", kBoth, R::String, "Nome", kNull, 40, {}, "N", true, kUntouched, kNull},
      {"LowerCaseNIsRequired",
       kBoth,
       R::String,
       "Nome",
       "",
       40,
       {},
       "n",
       false,
       "Preencha Nome",
       ""},
      {"NoFlagIsRequired",
       kBoth,
       R::Inteiro,
       "Quantidade",
       "",
       "",
       "",
       {},
       false,
       "Preencha Quantidade",
       ""},
      {"OnlyFilteredRequired",
       kBoth,
       R::String,
       "Nome",
       "()",
       40,
       {},
       "S",
       false,
       "Preencha Nome",
       ""},
      {"OnlyFilteredOptional", kBoth, R::Inteiro, "Quantidade", "()", 1, 99, "N", true, kUntouched,
       ""},
      {"OnlyBlanksRequired", kBoth, R::Numero, "Peso", "   ", "", "", "S", false, "Preencha Peso",
       ""},
      {"ApostropheRemovedWhenAccepted",
       kBoth,
       R::String,
       "Nome",
       "D'Ávila",
       40,
       {},
       "S",
       true,
       kUntouched,
       "DÁvila"},
      {"ApostropheRemovedWhenRefused", kBoth, R::Inteiro, "Quantidade", "1'2a", "", "", "S", false,
       "Preencha Quantidade com valor numérico", "12a"},
      {"AllFilteredCharactersRemoved",
       kBoth,
       R::String,
       "Nome",
       "a'b<c>d(e)f;g%h&i+j\"k",
       40,
       {},
       "S",
       true,
       kUntouched,
       "abcdefghijk"},
      // Whole numbers.
      {"WholeThousandsSeparator", kBoth, R::Inteiro, "Quantidade", "1.500", "", "", "S", false,
       kThousands, "1.500"},
      {"WholeDecimalComma", kBoth, R::Inteiro, "Quantidade", "2,5", "", "", "S", false, kDecimals,
       "2,5"},
      {"WholeNotNumeric", kBoth, R::Inteiro, "Quantidade", "12a", "", "", "S", false,
       "Preencha Quantidade com valor numérico", "12a"},
      {"WholeBelowMinimum", kBoth, R::Inteiro, "CPF/CNPJ", "0", 1, "", "S", false,
       "CPF/CNPJ deve ser igual ou maior que 1", "0"},
      {"WholeAtMinimum", kBoth, R::Inteiro, "CPF/CNPJ", "1", "1", "", "S", true, kUntouched, "1"},
      {"WholeAtMaximum", kBoth, R::Inteiro, "Quantidade", "99", "", 99, "S", true, kUntouched,
       "99"},
      {"WholeAboveMaximum", kBoth, R::Inteiro, "Quantidade", "100", 1, "99", "S", false,
       "Quantidade deve ser igual ou menor que 99", "100"},
      {"WholeComparedAsNumbersNotText", kBoth, R::Inteiro, "Quantidade", "9", "10", "", "S", false,
       "Quantidade deve ser igual ou maior que 10", "9"},
      {"WholeNegativeWithoutLimits", kBoth, R::Inteiro, "Quantidade", " -5 ", kNull, kNull, "S",
       true, kUntouched, " -5 "},
      {"WholeNumberVariant", kBoth, R::Inteiro, "Quantidade", 42, 1, 99, "S", true, kUntouched,
       "42"},
      // Numbers: the decimal comma belongs to the comma locale only.
      {"NumberCommaInCommaLocale", ',', R::Numero, "Quantidade", "2,5", "", "", "S", true,
       kUntouched, "2,5"},
      {"NumberCommaInPointLocale", '.', R::Numero, "Quantidade", "2,5", "", "", "S", false,
       "Preencha Quantidade com valor numérico", "2,5"},
      {"NumberPointRefused", kBoth, R::Numero, "Quantidade", "2.5", "", "", "S", false, kThousands,
       "2.5"},
      {"NumberMinimumWithForeignSeparator", ',', R::Numero, "Valor", "0,4", "0.5", "", "S", false,
       "Valor deve ser igual ou maior que 0.5", "0,4"},
      {"NumberMinimumWithCommaNormalised", kBoth, R::Numero, "Valor", "1", "1,5", "", "S", false,
       "Valor deve ser igual ou maior que 1,5", "1"},
      {"NumberWithinDecimalLimits", ',', R::Numero, "Valor", "2,75", "2,5", "3.0", "S", true,
       kUntouched, "2,75"},
      {"NumberAboveDecimalMaximum", ',', R::Numero, "Valor", "3,01", "", "3", "S", false,
       "Valor deve ser igual ou menor que 3", "3,01"},
  };
  return c;
}

// A case paired with the separator it runs under.
struct Param {
  char separator;
  Case c;
};

// A kBoth case yields two params, '.' then ','; a case tied to one separator yields only that one.
std::vector<Param> params() {
  std::vector<Param> out;
  for (const Case& c : cases())
    for (char sep : {'.', ','})
      if (c.separator == kBoth || c.separator == sep) out.push_back({sep, c});
  return out;
}

// Lets gtest print a failing param as its case name and separator.
void PrintTo(const Param& p, std::ostream* os) {
  *os << p.c.name << " '" << p.separator << "'";
}

class FieldValidatorCase : public testing::TestWithParam<Param> {};

TEST_P(FieldValidatorCase, AcceptsOrRefusesWithItsMessage) {
  const Param& p = GetParam();
  // Holds the case's decimal separator while the validator runs.
  DecimalSeparator guard(p.separator);
  // The validator writes the cleaned value back through this copy. msg starts as kUntouched so the
  // test can tell whether a message was written.
  Variant value = p.c.value;
  Variant msg(kUntouched);
  const bool ok =
      run(p.c.routine, p.c.label, value, p.c.minimum, p.c.maximum, Variant(7), msg, p.c.required);
  EXPECT_EQ(ok, p.c.accepted);
  EXPECT_EQ(toText(msg), p.c.message);
  // A null expectation requires the value to still be null. Other values are compared as text,
  // which is how the number 42 matches "42".
  if (p.c.cleaned.isNull()) {
    EXPECT_TRUE(value.isNull());
  } else {
    EXPECT_EQ(toText(value), toText(p.c.cleaned));
  }
}

// The suffix _Point or _Comma keeps the two runs of a case apart in test names.
INSTANTIATE_TEST_SUITE_P(FieldValidator, FieldValidatorCase, testing::ValuesIn(params()),
                         test::namedBy([](const Param& p) {
                           return std::string(p.c.name) +
                                  (p.separator == '.' ? "_Point" : "_Comma");
                         }));

// The validators' own trap: the failure text, and for user 1 only the detail.
struct TrapCase {
  const char* name;
  Routine routine;
  Variant label;
  Variant value;
  Variant minimum;
  Variant maximum;
  Variant user;
  std::string message;
  std::string cleaned;
};

// The fixed failure texts. For user 1 only, each is followed by the routine name, the error text
// and number, and a position, as the cases below spell out.
const std::string kWholeFailure =
    "Acesso a consistência de campo inteiro não disponível. Favor tentar mais tarde. ";
const std::string kNumberFailure =
    "Acesso a consistência de campo numérico não disponível. Favor tentar mais tarde. ";
const std::string kTextFailure =
    "Acesso a consistência de campos alfanuméricos disponível. Favor tentar mais tarde. ";

// Traps come from a limit that is not numeric or from a null label. User 1 gets the detail whether
// it is given as a number or as "1"; user 7 and a null user get only the text. Cleaning happens
// first, so "1'2" still comes back as "12".
const std::vector<TrapCase>& trapCases() {
  static const std::vector<TrapCase> c = {
      {"WholeMinimumNotNumericUserOne", Routine::Inteiro, "Quantidade", "1'2", "abc", "", 1,
       kWholeFailure + " - MORCCA.gConsiste_Inteiro (Tipos incompatíveis : 13)   No Nº 7", "12"},
      {"WholeMinimumNotNumericUserOneAsText", Routine::Inteiro, "Quantidade", "12", "abc", "", "1",
       kWholeFailure + " - MORCCA.gConsiste_Inteiro (Tipos incompatíveis : 13)   No Nº 7", "12"},
      {"WholeMinimumNotNumericOtherUser", Routine::Inteiro, "Quantidade", "1'2", "abc", "", 7,
       kWholeFailure, "12"},
      {"WholeMinimumNotNumericNullUser", Routine::Inteiro, "Quantidade", "12", "abc", "",
       Variant::null(), kWholeFailure, "12"},
      {"NumberMaximumNotNumericUserOne", Routine::Numero, "Valor", "12", "", "1.2.3", 1,
       kNumberFailure + " - MORCCA.gConsiste_Numero (Tipos incompatíveis : 13)   No Nº 9", "12"},
      {"TextNullLabelUserOne",
       Routine::String,
       Variant::null(),
       "",
       40,
       {},
       1,
       kTextFailure + " - MORCCA.gConsiste_String (Uso inválido de Nulo : 94)   No Nº 3",
       ""},
      {"TextNullLabelOtherUser", Routine::String, Variant::null(), "", 40, {}, 7, kTextFailure, ""},
  };
  return c;
}

struct TrapParam {
  char separator;
  TrapCase c;
};

// Every trap case runs under both separators.
std::vector<TrapParam> trapParams() {
  std::vector<TrapParam> out;
  for (char sep : {'.', ','})
    for (const TrapCase& c : trapCases()) out.push_back({sep, c});
  return out;
}

void PrintTo(const TrapParam& p, std::ostream* os) {
  *os << p.c.name << " '" << p.separator << "'";
}

class ReportsFailureTextAndDetailForUserOneOnly : public testing::TestWithParam<TrapParam> {};

// Every trap case is run as required ("S") and must be refused with exactly its message.
TEST_P(ReportsFailureTextAndDetailForUserOneOnly, Message) {
  const TrapParam& p = GetParam();
  const TrapCase& c = p.c;
  DecimalSeparator guard(p.separator);
  Variant value = c.value;
  Variant msg(kUntouched);
  EXPECT_FALSE(run(c.routine, c.label, value, c.minimum, c.maximum, c.user, msg, "S"));
  EXPECT_EQ(toText(msg), c.message);
  EXPECT_EQ(toText(value), c.cleaned);
}

// Same naming as FieldValidator: the case name plus _Point or _Comma.
INSTANTIATE_TEST_SUITE_P(FieldValidatorTrap, ReportsFailureTextAndDetailForUserOneOnly,
                         testing::ValuesIn(trapParams()), test::namedBy([](const TrapParam& p) {
                           return std::string(p.c.name) +
                                  (p.separator == '.' ? "_Point" : "_Comma");
                         }));

}  // namespace
}  // namespace nfpa
