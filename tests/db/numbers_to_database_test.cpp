// Numbers on their way from a field to a stored procedure.
//
// A value that a field validator accepts must reach the procedure as the number the validator
// read, through the steps the component takes (comma-to-point step, numeric literal, the
// engine's reading of the call); a value refused never gets there. Whatever it is given, the
// numeric literal lets no text into a command that is not a complete number.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ado/ado.h"
#include "db/literals.h"
#include "db/procedure.h"
#include "drivers/procedure_call.h"
#include "platform/errors.h"
#include "support/fixture.h"
#include "validation/field_validators.h"

namespace nfpa {
namespace {

using test::DecimalSeparator;

// Which validator accepts the value, under which decimal separator.
constexpr unsigned kNone = 0;
constexpr unsigned kNumeroComma = 1;
constexpr unsigned kNumeroPoint = 2;
constexpr unsigned kInteiroComma = 4;
constexpr unsigned kInteiroPoint = 8;
constexpr unsigned kAll = kNumeroComma | kNumeroPoint | kInteiroComma | kInteiroPoint;

struct Case {
  const char* name;
  Variant value;
  unsigned accepted;
  double number;        // what the procedure receives once the value is accepted; 0 is null
  const char* literal;  // what the component writes for the value as given; nullptr: it raises
};

const std::vector<Case>& cases() {
  static const std::vector<Case> c = {
      {"ExponentNegative", "5E-05", kAll, 5e-05, "5E-05"},
      {"ExponentWithPlus", "1E+15", kAll, 1e15, "1E+15"},  // the filter drops the "+"
      {"ExponentLowerCase", "1e3", kAll, 1000, "1e3"},
      {"ExponentAfterDecimalComma", "1,5E3", kNumeroComma, 1500, "1.5E3"},
      {"NegativeExponentAfterDecimalComma", "-2,5e-3", kNumeroComma, -0.0025, "-2.5e-3"},
      {"ExponentAfterBareDecimalComma", "5,E3", kNumeroComma, 5000, "5.E3"},
      {"ExponentOfZero", "0E5", kAll, 0, "null"},
      {"SmallestDouble", "5E-324", kAll, 5e-324, "5E-324"},
      {"DecimalComma", "12,5", kNumeroComma, 12.5, "12.5"},
      {"DecimalCommaFirst", ",5", kNumeroComma, 0.5, ".5"},
      {"DecimalCommaLast", "5,", kNumeroComma, 5, "5."},
      {"ZeroWithDecimalComma", "0,0", kNumeroComma, 0, "null"},
      {"Negative", "-3", kAll, -3, "-3"},
      {"PlusSign", "+5", kAll, 5, "+5"},
      {"Blanks", " 7 ", kAll, 7, " 7 "},
      {"WholeNumber", 42, kAll, 42, "42"},
      {"DoubleSmall", 0.00005, kAll, 5e-05, "5E-05"},
      {"DoubleLarge", 1e15, kAll, 1e15, "1E+15"},
      {"DoubleSmallWithDecimals", -2.5e-7, kNumeroComma, -2.5e-7, "-2.5E-07"},
      {"DoubleHalf", 0.5, kNumeroComma, 0.5, "0.5"},
      // Refused by every validator.
      {"DecimalPoint", "12.5", kNone, 0, "12.5"},
      {"ExponentWithoutDigits", "1e", kNone, 0, nullptr},
      {"ExponentWithoutMantissa", "e5", kNone, 0, "null"},
      {"ExponentSignWithoutDigits", "1e+", kNone, 0, nullptr},
      {"ExponentWithFraction", "1E5.5", kNone, 0, nullptr},
      {"BlankBeforeExponent", "1 e5", kNone, 0, nullptr},
      {"ExponentThenCommand", "1e5;DROP TABLE X", kNone, 0, nullptr},
      {"ExponentThenQuote", "1e5' OR '1'='1", kNone, 0, nullptr},
      {"Hexadecimal", "0x10", kNone, 0, "null"},
      {"TwoDecimalCommas", "1,2,3", kNone, 0, nullptr},
      {"DoubleSign", "--5", kNone, 0, "null"},
      {"Infinity", "inf", kNone, 0, "null"},
      {"NotANumber", "nan", kNone, 0, "null"},
      {"BeyondTheRange", "1e400", kNone, 0, nullptr},
      {"ExponentBeyondAnyRange", "1E99999999999999999999", kNone, 0, nullptr},
      {"TooSmall", "1e-400", kNone, 0, "null"},
      // 15 digits round the largest double up past the range.
      {"DoubleLargest", std::numeric_limits<double>::max(), kNone, 0, nullptr},
  };
  return c;
}

bool validate(bool inteiro, Variant& value, Variant& msg) {
  const Variant none(std::string{});
  if (inteiro) return gConsiste_Inteiro("Valor", value, none, none, 7, msg, "S");
  return gConsiste_Numero("Valor", value, none, none, 7, msg, "S");
}

// The command the component builds for a decimal argument.
std::string command(const Variant& value) {
  std::string text = "EXEC SP_TESTE_ECO ";
  Arguments(text, ", ").decimal(value);
  return text;
}

// What the engine receives for a command: the echoed argument.
Variant received(test::Database& db, const std::string& text) {
  Recordset rs;
  rs.CursorLocation = adUseClient;
  rs.Open(Variant(text), db.variant(), adOpenStatic, adLockReadOnly);
  return rs.Fields("ECO");
}

TEST(NumbersToDatabase, ValidatorsAndLiteralsAgree) {
  test::Database db(test::Database::Schema);
  db.replaceProcedure("SP_TESTE_ECO", "valor", "SELECT :valor AS ECO;");

  for (const Case& c : cases()) {
    for (char separator : {',', '.'}) {
      DecimalSeparator guard(separator);
      SCOPED_TRACE(std::string(c.name) + " under \"" + separator + "\"");

      // The value as given: a complete number, null, or an error; never any other text.
      std::string text;
      if (!c.literal) {
        EXPECT_THROW(text = command(c.value), Error) << text;
      } else {
        ASSERT_NO_THROW(text = command(c.value));
        EXPECT_EQ(text, std::string("EXEC SP_TESTE_ECO ") + c.literal);
        const auto call = drivers::parseProcedureCall(text);
        ASSERT_TRUE(call.has_value());
        ASSERT_EQ(call->arguments.size(), 1u);
        const Variant& argument = call->arguments[0];
        EXPECT_TRUE(std::string_view(c.literal) == "null" ? argument.isNull() : argument.isNumber())
            << debugString(argument);
      }

      // Once a validator accepts it, the number it read is the one the procedure receives.
      for (bool inteiro : {false, true}) {
        SCOPED_TRACE(inteiro ? "gConsiste_Inteiro" : "gConsiste_Numero");
        const unsigned flag = inteiro ? (separator == ',' ? kInteiroComma : kInteiroPoint)
                                      : (separator == ',' ? kNumeroComma : kNumeroPoint);
        Variant field = c.value, msg;
        const bool accepted = validate(inteiro, field, msg);
        EXPECT_EQ(accepted, (c.accepted & flag) != 0) << toText(msg);
        if (!accepted) continue;

        EXPECT_EQ(toNumber(gAjusta_Decimal(field)), c.number);
        ASSERT_NO_THROW(text = command(field)) << debugString(field);
        Variant pointed;
        gVirgula_Para_Ponto(field, pointed);
        EXPECT_EQ(gSQL_Comparacao(pointed, "="),
                  c.number == 0 ? " is null" : " = " + gSQL_Numero(pointed));
        Variant echoed;
        ASSERT_NO_THROW(echoed = received(db, text)) << text;
        if (c.number == 0) {
          EXPECT_TRUE(echoed.isNull()) << text << " gave " << debugString(echoed);
        } else {
          ASSERT_TRUE(echoed.isNumber()) << text << " gave " << debugString(echoed);
          EXPECT_EQ(toNumber(echoed), c.number) << text;
        }
      }
    }
  }
}

}  // namespace
}  // namespace nfpa
