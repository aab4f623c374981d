// Text helpers: character counts and cuts in UTF-8, trimming of blanks, the leading number of
// a text, number formatting and the locale's decimal separator.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <functional>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/text.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::errorOf;

// Counts code points, not bytes or visible glyphs. An emoji counts as one, and "e" followed by a
// combining accent counts as two.
TEST(TextLength, CountsCharactersNotBytes) {
  struct Case {
    const char* text;
    std::size_t length;
  };
  const Case cases[] = {
      {"", 0},  {"abc", 3}, {"é", 1},    {"ç", 1},         {"açúcar", 6}, {"São Paulo", 9},
      {"😀", 1}, {"a😀b", 3}, {"€100", 4}, {"e\xCC\x81", 2},  // e + combining acute: two code points
  };
  for (const Case& c : cases) EXPECT_EQ(text::length(c.text), c.length) << c.text;
}

TEST(TextLength, InvalidUtf8IsTypeMismatch) {
  // Each string breaks UTF-8 in its own way: a bad byte at the start, a sequence cut off at the
  // end, or one interrupted by an ordinary byte.
  const char* broken[] = {"\xFF", "ab\xC3", "\xC3(", "\xE2\x82", "\x80"};
  for (const char* s : broken) {
    EXPECT_EQ(errorOf([&] { text::length(s); }), errc::kTypeMismatch) << s;
  }
  // mid checks the encoding too, and reports a bad sequence as a type mismatch rather than cutting
  // through it.
  EXPECT_EQ(errorOf([] { text::mid("\xC3", 1, 1); }), errc::kTypeMismatch);
  EXPECT_EQ(errorOf([] { text::mid("a\xFF", 2, 1); }), errc::kTypeMismatch);
}

// start is 1-based and both start and count are in characters. A start past the end, or a count of
// 0, gives an empty text. A count running past the end stops there; for example, "abcdef" from 4
// with count 10 gives "def".
TEST(TextMid, CutsCountCharacters) {
  struct Case {
    const char* text;
    std::size_t start, count;
    const char* cut;
  };
  const Case cases[] = {
      {"abcdef", 1, 3, "abc"}, {"abcdef", 4, 10, "def"},   {"abcdef", 6, 1, "f"},
      {"abcdef", 7, 1, ""},    {"abcdef", 100, 1, ""},     {"abcdef", 2, 0, ""},
      {"açúcar", 2, 3, "çúc"}, {"açúcar", 6, 5, "r"},      {"😀😁😂", 2, 1, "😁"},
      {"x😀y", 2, 2, "😀y"},     {"Conceição", 7, 3, "ção"}, {"", 1, 5, ""},
  };
  // With "açúcar" from 2 with count 3, byte offsets would land inside "ç" and "ú"; counting
  // characters gives "çúc".
  for (const Case& c : cases) {
    EXPECT_EQ(text::mid(c.text, c.start, c.count), c.cut)
        << c.text << " from " << c.start << " count " << c.count;
  }
  // A cut never splits a character: its length is what was asked for.
  EXPECT_EQ(text::length(text::mid("ééééé", 2, 3)), 3u);
}

// Only the space character is removed. Tabs and newlines stay, even at the edges, as " \n x \n "
// trimming to "\n x \n" shows.
TEST(TextTrim, RemovesSpacesOnly) {
  struct Case {
    const char* text;
    const char* both;
    const char* left;
    const char* right;
  };
  const Case cases[] = {
      {"  a b  ", "a b", "a b  ", "  a b"},
      {"abc", "abc", "abc", "abc"},
      {"", "", "", ""},
      {"    ", "", "", ""},
      {"\ta\t", "\ta\t", "\ta\t", "\ta\t"},
      {" \n x \n ", "\n x \n", "\n x \n ", " \n x \n"},
      {" é ", "é", "é ", " é"},
  };
  // Each case checks all three functions on the same input, so a text of only spaces must come out
  // empty from each of them.
  for (const Case& c : cases) {
    EXPECT_EQ(text::trim(c.text), c.both) << '"' << c.text << '"';
    EXPECT_EQ(text::trimLeft(c.text), c.left) << '"' << c.text << '"';
    EXPECT_EQ(text::trimRight(c.text), c.right) << '"' << c.text << '"';
  }
}

// Case is folded only for ASCII letters. Other characters, such as "_" against "-", must match
// exactly.
TEST(TextCase, AsciiLettersWithoutRegardToCase) {
  EXPECT_TRUE(text::equalsIgnoreCase("Data Source", "DATA SOURCE"));
  EXPECT_TRUE(text::equalsIgnoreCase("", ""));
  EXPECT_FALSE(text::equalsIgnoreCase("abc", "abcd"));
  EXPECT_FALSE(text::equalsIgnoreCase("a_b", "a-b"));
  // Digits and underscores pass through toUpper unchanged; only the letters move to upper case.
  EXPECT_EQ(text::toUpper("sp_512_Con"), "SP_512_CON");
  EXPECT_EQ(text::toUpper("ação"), "AçãO");  // non-ASCII letters are left alone
}

// Leading spaces are skipped, then a sign, digits, an optional point and more digits are read.
// complete is true only when nothing but spaces follows. When no digit is read the value is 0, as
// with "", ".", "-" or "+-1".
TEST(TextLeadingNumber, ReadsAsSqlLiteralsAreJudged) {
  struct Case {
    const char* text;
    double value;
    bool complete;
  };
  // With " 12abc" the reading stops at "a", giving 12 with complete false. "  12  " also gives 12,
  // but complete stays true because only spaces follow the number.
  const Case cases[] = {
      {" 12abc", 12, false},
      {"12", 12, true},
      {"  12  ", 12, true},
      {"0,5", 0, false},  // a comma ends the number
      {"1,5", 1, false},
      {"-.5", -0.5, true},
      {"+.5", 0.5, true},
      {"007", 7, true},
      {"0.0", 0, true},
      {"5.", 5, true},
      {"1.2.3", 1.2, false},
      {"-7x", -7, false},
      {"1e5", 1, false},  // no exponent
      {"", 0, false},
      {"   ", 0, false},
      {"abc", 0, false},
      {".", 0, false},
      {"-", 0, false},
      {"+-1", 0, false},
      {"- 1", 0, false},
      {"\t5", 0, false},  // only spaces are skipped
      {"12345678901234567890", 12345678901234567890.0, true},
  };
  // The trace shows the input in quotes, so cases that differ only by spaces or tabs can be told
  // apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    text::LeadingNumber n = text::leadingNumber(c.text);
    // EXPECT_DOUBLE_EQ tolerates the last-bit difference that decimal fractions such as 1.2 or
    // -0.5 may carry.
    EXPECT_DOUBLE_EQ(n.value, c.value);
    EXPECT_EQ(n.complete, c.complete);
  }
  // The locale plays no part.
  test::DecimalSeparator comma(',');
  // Even with the separator overridden to a comma, "0,5" still stops at the comma and reads 0. The
  // point is always the separator here.
  EXPECT_EQ(text::leadingNumber("0,5").value, 0);
  EXPECT_EQ(text::leadingNumber("0.5").value, 0.5);
}

// With Exponent::Read, an "e" or "E" joins the number only if digits follow it, with an optional
// sign between. On overflow the value is 0 and overflow is true. On underflow the value is 0 and
// overflow stays false.
TEST(TextLeadingNumber, ReadsAnExponentWhenAskedAndTellsOverflowFromUnderflow) {
  struct Case {
    std::string text;
    double value;
    bool complete;
    bool overflow;
  };
  // "1e5x" reads 1e5 with complete false. "1E5.5" stops before the second point, so an exponent
  // never carries a fraction.
  const Case cases[] = {
      {"5E-05", 5e-05, true, false},
      {"1E+15", 1e15, true, false},
      {"1e3", 1000, true, false},
      {" -2.5e-3 ", -0.0025, true, false},
      {"5.E3", 5000, true, false},
      {".5e1", 5, true, false},
      {"0e999", 0, true, false},
      {"1e", 1, false, false},  // no digits: the e is not part of the number
      {"1e+", 1, false, false},
      {"e5", 0, false, false},
      {"1 e5", 1, false, false},
      {"1e5x", 1e5, false, false},
      {"1E5.5", 1e5, false, false},
      {"1e400", 0, true, true},
      {"-1e400", 0, true, true},
      {"0.001e312", 0, true, true},
      {"1e99999999999999999999", 0, true, true},
      {"1e-400", 0, true, false},
      {"1000e-325", 1e-322, true, false},
      {"1e-99999999999999999999", 0, true, false},
      {"1" + std::string(400, '0'), 0, true, true},
      {"0." + std::string(400, '0') + "1", 0, true, false},
  };
  // EXPECT_EQ is exact here, so results such as 1000e-325 giving 1e-322 must come out bit for bit.
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    text::LeadingNumber n = text::leadingNumber(c.text, text::Exponent::Read);
    // 1000e-325 coming out as 1e-322 shows the digits and exponent are combined before rounding.
    // Underflowing 1e-325 to zero first would give 0.
    EXPECT_EQ(n.value, c.value);
    EXPECT_EQ(n.complete, c.complete);
    EXPECT_EQ(n.overflow, c.overflow);
  }
  // Without the exponent an overflow is told all the same.
  EXPECT_TRUE(text::leadingNumber("1" + std::string(400, '0')).overflow);
  // Without Exponent::Read, "1e400" stops at the "e" and reads only 1, so nothing overflows.
  EXPECT_FALSE(text::leadingNumber("1e400").overflow);
}

// Values are rounded to fifteen significant digits and trailing zeros are dropped. From 1e15 up,
// and for small values such as 1e-5, the result takes the E form with a sign and at least two
// exponent digits. -0.0 prints as "0".
TEST(TextFormatNumber, FifteenDigitsNoTrailingZeros) {
  struct Case {
    double value;
    const char* point;
  };
  // 1e14 + 0.5 needs sixteen digits, so rounding to fifteen gives "100000000000000". 0.1 + 0.2
  // rounds to "0.3".
  const Case cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-42, "-42"},
      {1.5, "1.5"},
      {0.1 + 0.2, "0.3"},
      {100.25, "100.25"},
      {1.0 / 3, "0.333333333333333"},
      {-2.0 / 3, "-0.666666666666667"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.0, "999999999999999"},
      {-999999999999999.0, "-999999999999999"},
      {2147483648.0, "2147483648"},
      {-1e15, "-1E+15"},
      {1e14 + 0.5, "100000000000000"},
      {0.0001, "0.0001"},
      {1e15, "1E+15"},
      {1.5e20, "1.5E+20"},
      {1e-5, "1E-05"},
      {-2.5e-7, "-2.5E-07"},
  };
  // Every case is checked under both separators. The expected comma text is built from the point
  // text by swapping '.' for ',', so the separator may change nothing but the decimal mark.
  for (const Case& c : cases) {
    EXPECT_EQ(text::formatNumber(c.value, '.'), c.point) << c.point;
    std::string comma = c.point;
    for (char& ch : comma)
      if (ch == '.') ch = ',';
    EXPECT_EQ(text::formatNumber(c.value, ','), comma) << c.point;
  }
}

// test::DecimalSeparator overrides the separator for its scope. The nested override must give way
// again when its block ends.
TEST(TextDecimalSeparator, OverrideAndLocale) {
  {
    test::DecimalSeparator comma(',');
    EXPECT_EQ(text::decimalSeparator(), ',');
    {
      test::DecimalSeparator point('.');
      EXPECT_EQ(text::decimalSeparator(), '.');
    }
  }
  // Without an override the process's numeric locale decides; tests run in "C".
  const char* locale = std::setlocale(LC_NUMERIC, nullptr);
  // The locale branch is checked only when the numeric locale reports "C", so other environments
  // skip it rather than fail.
  if (locale && std::string(locale) == "C") {
    EXPECT_EQ(text::decimalSeparator(), '.');
  }
}

// Only the separator in force is accepted. The other one makes the whole text fail with nullopt,
// not a partial reading.
TEST(TextParseLocaleNumber, FollowsTheSeparatorOfTheMoment) {
  {
    test::DecimalSeparator comma(',');
    EXPECT_EQ(text::parseLocaleNumber("1,25"), 1.25);
    EXPECT_EQ(text::parseLocaleNumber("1.25"), std::nullopt);
  }
  {
    test::DecimalSeparator point('.');
    EXPECT_EQ(text::parseLocaleNumber("1.25"), 1.25);
    EXPECT_EQ(text::parseLocaleNumber("1,25"), std::nullopt);
  }
}

// Every form a typed number may take, under both separators; the long ones are read from a
// copy that is not on the stack.
TEST(TextParseLocaleNumber, ReadsEveryFormAndRefusesTheRest) {
  // An 81-digit whole part; with ",25" it reads as 1e80.
  const std::string longWhole = "1" + std::string(80, '0');
  struct Case {
    std::string comma;  // as typed under the comma; the same with a point under the point
    std::optional<double> value;
  };
  // Each text is written with a comma and rewritten for the point below. Plain exponents and signs
  // are accepted, while a lone sign, a lone separator, a bare "e", an inner space or an exponent
  // that overflows all give nullopt.
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"  7 ", 7},
      {"1,5", 1.5},
      {"-1,5", -1.5},
      {"+,5", 0.5},
      {",5", 0.5},
      {"5,", 5},
      {"1,5E3", 1500},
      {"1,5e+3", 1500},
      {"-2E-2", -0.02},
      {"0012,50", 12.5},
      {longWhole + ",25", 1e80},
      {"," + std::string(70, '0') + "1", 1e-71},
      {"", std::nullopt},
      {"-", std::nullopt},
      {",", std::nullopt},
      {"1,2,3", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1 2", std::nullopt},
      {"12a", std::nullopt},
      {"--1", std::nullopt},
      {"1e999", std::nullopt},
  };
  // The same table runs under each separator, so acceptance never depends on which one is in
  // force.
  for (char separator : {',', '.'}) {
    test::DecimalSeparator scope(separator);
    for (const Case& c : cases) {
      std::string typed = c.comma;
      // Every comma is replaced, so "1,2,3" becomes "1.2.3" under the point and must still be
      // refused.
      std::replace(typed.begin(), typed.end(), ',', separator);
      EXPECT_EQ(text::parseLocaleNumber(typed), c.value) << typed;
    }
  }
}

// "#0.00": fifteen significant digits first, then half away from zero on that decimal number.
TEST(TextFormatHundredths, TwoDecimalsRoundedOnTheDecimalValue) {
  // 2.675 is first rounded to fifteen significant digits, 2.67500000000000, and only then rounded
  // half away from zero, giving 2.68. Rounding the raw double directly would give 2.67.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0,00"},
      {12, "12,00"},
      {12.001, "12,00"},
      {12.01, "12,01"},
      {12.5, "12,50"},
      {0.125, "0,13"},
      {2.675, "2,68"},  // the double is 2.67499999999999982...
      {1.005, "1,01"},
      {0.1 + 0.2, "0,30"},
      {0.005, "0,01"},
      {0.0049, "0,00"},
      {0.0005, "0,00"},
      {999.995, "1000,00"},
      {99.999, "100,00"},
      {-2.675, "-2,68"},
      {-0.001, "0,00"},
      {9999999999999.99, "9999999999999,99"},
      {1e20, "100000000000000000000,00"},
      {123456789.125, "123456789,13"},
      // Whole numbers of hundredths, written from them: a leading 0, the sign, no sign on 0.
      {0.07, "0,07"},
      {-0.07, "-0,07"},
      {0.5, "0,50"},
      {-12.5, "-12,50"},
      {-0.0, "0,00"},
      {1200.5, "1200,50"},
      {9999999999999.5, "9999999999999,50"},
  };
  // The separator is passed in explicitly, so no override is needed for the comma results.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text::formatHundredths(c.value, ','), c.text);
  }
  // The same value under a point separator changes only the decimal mark.
  EXPECT_EQ(text::formatHundredths(2.675, '.'), "2.68");
}

// The Variant overload uses the separator in force. Numeric text such as "12,5" is read and
// formatted, and a 32-bit integer becomes "7,00".
TEST(TextFormatHundredths, VariantsAsTheRunTimeFormatsThem) {
  test::DecimalSeparator comma(',');
  EXPECT_EQ(formatHundredths(Variant("12,5")), Variant("12,50"));
  EXPECT_EQ(formatHundredths(Variant(std::int32_t{7})), Variant("7,00"));
  EXPECT_EQ(formatHundredths(Variant(0.125)), Variant("0,13"));
  // Text that is not a number comes back unchanged, and null stays null rather than raising an
  // error.
  EXPECT_EQ(formatHundredths(Variant("abc")), Variant("abc"));  // not a number: as it is
  EXPECT_EQ(formatHundredths(Variant::null()), Variant::null());
}

}  // namespace
}  // namespace nfpa
