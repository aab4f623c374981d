// The literal builders, each case under both decimal separators unless it belongs to one.
#include "db/literals.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::DecimalSeparator;

// A separator value that marks a case to run under both decimal separators; no case uses a real
// separator of 0, so separatorsOf can tell the two apart.
constexpr char kBoth = 0;
// A null Variant, kept apart from the empty Variant(): the tables set the two side by side because
// the builders can treat them differently, e.g. gSQL_Numero raises on null but gives "null" for an
// empty Variant.
const Variant kNull = Variant::null();

// Expands a case's separator into the ones its table loop runs: kBoth gives '.' then ',', and any
// other character runs alone, so ',' gives just {','}.
std::vector<char> separatorsOf(char separator) {
  if (separator == kBoth) return {'.', ','};
  return {separator};
}

// Builds the trace label, e.g. Number17 under "." so that a failing expectation names both the
// case and the separator it ran under.
std::string describe(const char* name, char separator) {
  return std::string(name) + " under \"" + separator + "\"";
}

// ---- Numeric literal -------------------------------------------------------------------------

struct NumeroCase {
  const char* name;
  char separator;
  Variant value;
  // A case with an empty literal takes the raising branch of the loop below.
  std::string literal;  // empty: the builder raises
};

// Every case is checked twice: through gSQL_Numero, which returns the literal, and through
// appendNumberLiteral, which writes it after an existing command. Zero in any form, empty input
// and text that is not a number give "null"; text that reads as a number is kept as written, so
// "007" stays "007" and " 12" keeps its blank; text with anything after the number, or a number
// beyond a double's range, raises; and text too small for a double is zero, so it gives "null".
TEST(LiteralNumero, Table) {
  const std::vector<NumeroCase> cases = {
      {"ZeroNumber", kBoth, 0, "null"},
      {"ZeroInt16", kBoth, std::int16_t{0}, "null"},
      {"ZeroDouble", kBoth, 0.0, "null"},
      {"Number17", kBoth, 17, "17"},
      {"NegativeNumber", kBoth, -3, "-3"},
      {"NegativeInt16", kBoth, std::int16_t{-32768}, "-32768"},
      {"LargestInt32", kBoth, std::numeric_limits<std::int32_t>::max(), "2147483647"},
      {"SmallestInt32", kBoth, std::numeric_limits<std::int32_t>::min(), "-2147483648"},
      {"DoubleWrittenWithPoint", kBoth, 0.5, "0.5"},
      {"NegativeDoubleWrittenWithPoint", kBoth, -1234.25, "-1234.25"},
      {"Text007KeptAsItStands", kBoth, "007", "007"},
      {"TextPointFraction", kBoth, "0.5", "0.5"},
      {"TextCommaFractionLeadingZero", kBoth, "0,5", "null"},
      {"TextZero", kBoth, "0", "null"},
      {"TextZeroPointZero", kBoth, "0.0", "null"},
      {"TextNegativeZero", kBoth, "-0", "null"},
      {"TextLetters", kBoth, "abc", "null"},
      {"TextLeadingZeroThenLetters", kBoth, "0abc", "null"},
      {"EmptyText", kBoth, "", "null"},
      {"EmptyVariant", kBoth, Variant(), "null"},
      {"Text12", kBoth, "12", "12"},
      {"TextLeadingBlanksKept", kBoth, " 12", " 12"},
      {"TextSignedNumber", kBoth, "-7.25", "-7.25"},
      {"TextTrailingLetters", kBoth, "12abc", ""},
      {"TextDecimalComma", kBoth, "1,5", ""},
      {"TextTwoPoints", kBoth, "1.2.3", ""},
      {"TextWithCommandAfterNumber", kBoth, "1; DROP TABLE X", ""},
      {"TextWithApostropheAfterNumber", kBoth, "1' OR '1'='1", ""},
      {"TextBeyondTheRangeOfADouble", kBoth, "1" + std::string(400, '0'), ""},
      {"NegativeTextBeyondTheRangeOfADouble", kBoth, " -9" + std::string(400, '9'), ""},
      {"TextTooSmallForADoubleIsZero", kBoth, "0." + std::string(400, '0') + "1", "null"},
      {"NumberBeyondTheRange", kBoth, std::numeric_limits<double>::infinity(), ""},
      {"NotANumber", kBoth, std::numeric_limits<double>::quiet_NaN(), ""},
      {"TextExponent", kBoth, "5E-05", "5E-05"},
      {"TextExponentOfZero", kBoth, "0e5", "null"},
      {"TextExponentTooSmallIsZero", kBoth, "1e-400", "null"},
      {"TextExponentBeyondTheRange", kBoth, "1e400", ""},
      {"TextExponentWithoutDigits", kBoth, "1e", ""},
      {"DoubleWithExponent", kBoth, 1e15, "1E+15"},
      // 15 digits would round it past the largest double.
      {"LargestDouble", kBoth, std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const NumeroCase& c : cases) {
    for (char separator : separatorsOf(c.separator)) {
      SCOPED_TRACE(describe(c.name, separator));
      // Sets the decimal separator for this one iteration, so each case sees only the separator
      // named in its trace.
      DecimalSeparator guard(separator);
      // The form that writes into a command adds the literal, or nothing when it raises.
      std::string command = "EXEC P ";
      // On a raise the command must still be "EXEC P ": the appending form writes nothing rather
      // than half a literal.
      if (c.literal.empty()) {
        EXPECT_THROW(gSQL_Numero(c.value), Error);
        EXPECT_THROW(appendNumberLiteral(command, c.value), Error);
        EXPECT_EQ(command, "EXEC P ");
      } else {
        EXPECT_EQ(gSQL_Numero(c.value), c.literal);
        appendNumberLiteral(command, c.value);
        EXPECT_EQ(command, "EXEC P " + c.literal);
      }
    }
  }
}

// Null raises the invalid-use-of-null error number in particular; FAIL catches a call that returns
// instead of raising.
TEST(LiteralNumero, NullRaisesInvalidUseOfNull) {
  try {
    gSQL_Numero(kNull);
    FAIL() << "no error raised";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), errc::kInvalidUseOfNull);
  }
}

// The builder must not rewrite its argument: "007" comes back as "007" and the value passed in
// still holds "007".
TEST(LiteralNumero, LeavesItsArgumentAlone) {
  Variant value("007");
  EXPECT_EQ(gSQL_Numero(value), "007");
  EXPECT_EQ(value, Variant("007"));
}

// ---- Text literal ----------------------------------------------------------------------------

struct TextoCase {
  const char* name;
  char separator;
  Variant value;
  std::string literal;
};

// Text literals are quoted, with each apostrophe doubled. Empty text, null and the empty Variant
// all give an unquoted null. Numbers are quoted in the active separator's form, so 1.5 gives '1.5'
// under a point and '1,5' under a comma.
TEST(LiteralTexto, Table) {
  const std::vector<TextoCase> cases = {
      {"Text", kBoth, "ABC", "'ABC'"},
      {"EmptyText", kBoth, "", "null"},
      {"Null", kBoth, kNull, "null"},
      {"EmptyVariant", kBoth, Variant(), "null"},
      {"Blank", kBoth, " ", "' '"},
      {"Number", kBoth, 5, "'5'"},
      {"ZeroNumber", kBoth, 0, "'0'"},
      {"DoubleUnderPoint", '.', 1.5, "'1.5'"},
      {"DoubleUnderComma", ',', 1.5, "'1,5'"},
      {"ApostropheDoubled", kBoth, "D'Ávila", "'D''Ávila'"},
      {"OnlyApostrophe", kBoth, "'", "''''"},
      {"QuoteThatWouldCloseTheLiteral", kBoth, "x'); DROP TABLE LOG_MSG; --",
       "'x''); DROP TABLE LOG_MSG; --'"},
      {"MultiByteKept", kBoth, "São Paulo", "'São Paulo'"},
  };
  for (const TextoCase& c : cases) {
    for (char separator : separatorsOf(c.separator)) {
      SCOPED_TRACE(describe(c.name, separator));
      DecimalSeparator guard(separator);
      EXPECT_EQ(gSQL_Texto(c.value), c.literal);
      // The appending form is held to the same literal for every case; for text it never raises,
      // so no raise branch is needed.
      std::string command = "EXEC P ";
      appendTextLiteral(command, c.value);
      EXPECT_EQ(command, "EXEC P " + c.literal);
    }
  }
}

// A round trip through a real engine: 'D''Ávila' is sent inside an EXEC command, and the
// procedure's ECO column gives back one apostrophe, showing that the doubling is undone by the
// engine and not left in the data.
TEST(LiteralTexto, DoubledApostropheReachesTheProcedureAsOne) {
  test::Database db;
  db.replaceProcedure("SP_TESTE_ECO", "texto", "SELECT :texto AS ECO;");
  Recordset rs;
  rs.CursorLocation = adUseClient;
  rs.Open(Variant("EXEC SP_TESTE_ECO " + gSQL_Texto("D'Ávila")), db.variant(), adOpenStatic,
          adLockReadOnly);
  EXPECT_EQ(rs.Fields("ECO"), Variant("D'Ávila"));
}

// ---- Comma-to-point step ---------------------------------------------------------------------

struct VirgulaCase {
  const char* name;
  char separator;
  Variant text;
  std::string result;
};

// Every comma becomes a point, without checking that the text is a number: "1.234,50" gives
// "1.234.50". The call returns true and writes into its second argument. A double is first written
// in the active separator's form, so 1.5 under a comma goes "1,5" to "1.5".
TEST(LiteralVirgulaParaPonto, Table) {
  const std::vector<VirgulaCase> cases = {
      {"ThousandsAndDecimals", kBoth, "1.234,50", "1.234.50"},
      {"EmptyText", kBoth, "", ""},
      {"EmptyVariant", kBoth, Variant(), ""},
      {"EveryComma", kBoth, ",a,,b,", ".a..b."},
      {"NoComma", kBoth, "12.5", "12.5"},
      {"MultiByteAroundComma", kBoth, "ã,é", "ã.é"},
      {"DoubleUnderComma", ',', 1.5, "1.5"},
      {"DoubleUnderPoint", '.', 1.5, "1.5"},
  };
  for (const VirgulaCase& c : cases) {
    for (char separator : separatorsOf(c.separator)) {
      SCOPED_TRACE(describe(c.name, separator));
      DecimalSeparator guard(separator);
      // out starts with a value so that each case shows it is overwritten, even when the result is
      // empty text.
      Variant out("valor anterior");
      EXPECT_TRUE(gVirgula_Para_Ponto(c.text, out));
      EXPECT_EQ(out, Variant(c.result));
    }
  }
}

// 40000 commas plus "fim" is longer than 32767, the largest signed 16-bit count; every comma must
// still turn into a point and the text must not be cut.
TEST(LiteralVirgulaParaPonto, ProcessesTextsLongerThan32767Characters) {
  std::string commas(40000, ',');
  commas += "fim";
  Variant out;
  EXPECT_TRUE(gVirgula_Para_Ponto(Variant(commas), out));
  EXPECT_EQ(out, Variant(std::string(40000, '.') + "fim"));
}

// Unlike the empty Variant, which gives empty text, null raises.
TEST(LiteralVirgulaParaPonto, NullRaises) {
  Variant out;
  EXPECT_THROW(gVirgula_Para_Ponto(kNull, out), Error);
}

// ---- Number normaliser -----------------------------------------------------------------------

struct AjustaCase {
  const char* name;
  char separator;
  Variant value;
  Variant result;  // kind and value
};

// The text cases here turn a lone point or comma into the active separator: "1.5" under a comma
// gives "1,5". A separator that appears twice stays as it is, so "1.234,5" under a comma gives
// "1,234,5". Null, empty text and the empty Variant give a 16-bit zero; numbers keep their value
// and kind.
TEST(LiteralAjustaDecimal, Table) {
  const Variant zero(std::int16_t{0});
  const std::vector<AjustaCase> cases = {
      {"PointBecomesCommaUnderComma", ',', "1.5", "1,5"},
      {"CommaKeptUnderComma", ',', "1,5", "1,5"},
      {"TwoPointsUnchangedUnderComma", ',', "1.2.3", "1.2.3"},
      {"ThousandsAndDecimalsUnderComma", ',', "1.234,5", "1,234,5"},
      {"ThousandsAndDecimalsUnderPoint", '.', "1.234,5", "1.234.5"},
      {"CommaBecomesPointUnderPoint", '.', "1,5", "1.5"},
      {"PointKeptUnderPoint", '.', "1.5", "1.5"},
      {"TwoCommasUnchangedUnderPoint", '.', "1,2,3", "1,2,3"},
      {"NullGivesInt16Zero", kBoth, kNull, zero},
      {"EmptyTextGivesInt16Zero", kBoth, "", zero},
      {"EmptyVariantGivesInt16Zero", kBoth, Variant(), zero},
      {"DoubleUnchanged", kBoth, 1.5, 1.5},
      {"WholeNumberUnchanged", kBoth, 10, 10},
      {"Int16Unchanged", kBoth, std::int16_t{-1}, std::int16_t{-1}},
      {"TextWithoutSeparatorUnchanged", kBoth, "abc", "abc"},
      {"BlankUnchanged", kBoth, " ", " "},
      {"MultiByteBeforeSeparator", ',', "ç.5", "ç,5"},
  };
  for (const AjustaCase& c : cases) {
    for (char separator : separatorsOf(c.separator)) {
      SCOPED_TRACE(describe(c.name, separator));
      DecimalSeparator guard(separator);
      Variant result = gAjusta_Decimal(c.value);
      // The kind is checked apart from the value, and printed by name on failure, so a text result
      // cannot pass where a number is expected.
      EXPECT_EQ(result.type(), c.result.type()) << typeName(result.type());
      EXPECT_EQ(result, c.result);
    }
  }
}

// Results go straight into numeric comparisons: under either separator "1.5" and "1,5" compare as
// 1.5 and null as 0, while "abc" and "1.234,5" stay text that cannot be read as a number, so
// comparing them raises.
TEST(LiteralAjustaDecimal, ResultComparesAsANumberUnderEitherSeparator) {
  for (char separator : {'.', ','}) {
    SCOPED_TRACE(separator);
    DecimalSeparator guard(separator);
    EXPECT_TRUE(numGt(gAjusta_Decimal("1.5"), 1.4));
    EXPECT_TRUE(numLt(gAjusta_Decimal("1,5"), 1.6));
    EXPECT_TRUE(numEq(gAjusta_Decimal(kNull), 0));
    EXPECT_THROW(numGt(gAjusta_Decimal("abc"), 0), Error);
    EXPECT_THROW(numGt(gAjusta_Decimal("1.234,5"), 0), Error);
  }
}

// An array given in place of a value gives the same 16-bit zero as an empty one.
TEST(LiteralAjustaDecimal, ArrayGivesInt16Zero) {
  Variant result = gAjusta_Decimal(Variant(SafeArray::zeroBased({2})));
  EXPECT_EQ(result, Variant(std::int16_t{0}));
}

// ---- Null-to-empty step ----------------------------------------------------------------------

TEST(LiteralNuloParaVazio, Table) {
  struct Case {
    const char* name;
    Variant value;
    Variant result;
  };
  // Only null changes, into empty text; the empty Variant stays empty, and numbers keep their
  // kind.
  const std::vector<Case> cases = {
      {"NullBecomesEmptyText", kNull, Variant(std::string())},
      {"TextUnchanged", "S", "S"},
      {"EmptyTextUnchanged", "", ""},
      {"NumberKeepsItsKind", 5, 5},
      {"DoubleKeepsItsKind", 2.5, 2.5},
      {"EmptyVariantStaysEmpty", Variant(), Variant()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Variant result = gNulo_Para_Vazio(c.value);
    // The kind is compared as well as the value, so that the empty Variant and empty text are told
    // apart.
    EXPECT_EQ(result.type(), c.result.type());
    EXPECT_EQ(result, c.result);
  }
}

// ---- Character filter ------------------------------------------------------------------------

TEST(LiteralFiltraCaracteres, EachFilteredCharacterBetweenLettersDisappears) {
  // Each of the ten filtered characters is tried alone between two letters, so that no one of them
  // is covered only by another; "a'b" must give "ab".
  for (const char* filtered : {"'", "<", ">", "(", ")", ";", "%", "&", "+", "\""}) {
    SCOPED_TRACE(filtered);
    EXPECT_EQ(gFiltra_Caracteres(Variant(std::string("a") + filtered + "b")), "ab");
  }
}

// Only the ten characters go; other punctuation and multi-byte letters stay. Blanks are kept
// around text (" a " stays, " ( " gives two blanks), but text of nothing but blanks gives empty
// text. A number is read as its text, so 12 gives "12".
TEST(LiteralFiltraCaracteres, Table) {
  struct Case {
    const char* name;
    Variant text;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"AllTenAtOnce", "a'b<c>d(e)f;g%h&i+j\"k", "abcdefghijk"},
      {"BlanksOnly", "     ", ""},
      {"EmptyText", "", ""},
      {"EmptyVariant", Variant(), ""},
      {"BlanksAroundKept", " a ", " a "},
      {"BlanksInsideKept", "a  b", "a  b"},
      {"OtherPunctuationKept", "a-b_c.d,e:f/g*h=i?j!k@l#m$n", "a-b_c.d,e:f/g*h=i?j!k@l#m$n"},
      {"MultiByteKept", "Ação (São Paulo) 'Ré'", "Ação São Paulo Ré"},
      {"OnlyFilteredCharacters", "'()'", ""},
      {"BlanksAroundFilteredCharacterKept", " ( ", "  "},
      {"Number", 12, "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gFiltra_Caracteres(c.text), c.result);
    // Written back into the value: the same text, whatever the value was.
    Variant inPlace = c.text;
    filterInPlace(inPlace);
    EXPECT_TRUE(inPlace.isText());
    EXPECT_EQ(inPlace, Variant(c.result));
  }
}

// 20000 copies of "a'" make 40000 characters, past the 16-bit limit; every apostrophe must go and
// every letter stay.
TEST(LiteralFiltraCaracteres, ProcessesTextsLongerThan32767Characters) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "a'";
  EXPECT_EQ(gFiltra_Caracteres(Variant(text)), std::string(20000, 'a'));
}

TEST(LiteralFiltraCaracteres, NullRaises) {
  EXPECT_THROW(gFiltra_Caracteres(kNull), Error);
}

// ---- Comparison clause -----------------------------------------------------------------------

struct ComparacaoCase {
  const char* name;
  char separator;
  Variant value;
  std::string op;
  std::string clause;  // empty: the builder raises
};

// The clause is a blank, the operator, a blank and the number literal: 5 with "=" gives " = 5",
// and an empty operator gives two blanks before 3076. When the literal is null, "=" gives " is
// null", "<>" gives " is not null", and any other operator is dropped, leaving " null". Any value
// that gSQL_Numero rejects raises here too.
TEST(LiteralComparacao, Table) {
  const std::vector<ComparacaoCase> cases = {
      {"NumberEquals", kBoth, 5, "=", " = 5"},
      {"ZeroEquals", kBoth, 0, "=", " is null"},
      {"ZeroDiffers", kBoth, 0, "<>", " is not null"},
      {"ZeroGreater", kBoth, 0, ">", " null"},
      {"ZeroEmptyOperator", kBoth, 0, "", " null"},
      {"EmptyTextEquals", kBoth, "", "=", " is null"},
      {"LettersDiffer", kBoth, "abc", "<>", " is not null"},
      {"EmptyOperatorTwoBlanks", kBoth, 3076, "", "  3076"},
      {"TextNumberAsItStands", kBoth, "007", "=", " = 007"},
      {"DoubleWithPoint", kBoth, 2.5, ">", " > 2.5"},
      {"TextTrailingLetters", kBoth, "12abc", "=", ""},
      {"TextDecimalComma", kBoth, "1,5", "=", ""},
      {"TextWithCommand", kBoth, "1; DROP TABLE X", "=", ""},
  };
  for (const ComparacaoCase& c : cases) {
    for (char separator : separatorsOf(c.separator)) {
      SCOPED_TRACE(describe(c.name, separator));
      DecimalSeparator guard(separator);
      if (c.clause.empty()) {
        EXPECT_THROW(gSQL_Comparacao(c.value, c.op), Error);
      } else {
        EXPECT_EQ(gSQL_Comparacao(c.value, c.op), c.clause);
      }
    }
  }
}

// A value beyond a double's range raises whether it comes as digits in text or as infinity.
TEST(LiteralComparacao, ValueBeyondTheRangeRaises) {
  EXPECT_THROW(gSQL_Comparacao("1" + std::string(400, '0'), "="), Error);
  EXPECT_THROW(gSQL_Comparacao(std::numeric_limits<double>::infinity(), "="), Error);
}

// Null raises here, as it does in the number builder.
TEST(LiteralComparacao, NullRaises) {
  EXPECT_THROW(gSQL_Comparacao(kNull, "="), Error);
}

}  // namespace
}  // namespace nfpa
