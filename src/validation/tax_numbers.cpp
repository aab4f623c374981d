#include "validation/tax_numbers.h"

#include <limits>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/text.h"

namespace nfpa {

namespace {

// How one kind of tax number is built: its length, how many leading digits carry the
// information, and the largest weight before the weights start again at 2.
struct TaxNumber {
  std::size_t length;
  std::size_t base;
  int maxWeight;
};

// CPF weights grow without limit (2 to 11 at most); CNPJ weights run 2 to 9 and start again.
constexpr TaxNumber kCPF{11, 9, std::numeric_limits<int>::max()};
constexpr TaxNumber kCNPJ{14, 12, 9};

int digitValue(char c) {
  if (c < '0' || c > '9') throwTypeMismatch();
  return c - '0';
}

// The modulus-11 check digit of `digits`: weights from 2 at the rightmost digit, increasing by
// one per digit (back to 2 after `maxWeight`); 0 when the remainder is 0 or 1, else 11 minus it.
int checkDigit(std::string_view digits, int maxWeight) {
  int sum = 0;
  int weight = 2;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    sum += digitValue(*it) * weight;
    weight = weight == maxWeight ? 2 : weight + 1;
  }
  const int r = sum % 11;
  return r < 2 ? 0 : 11 - r;
}

bool isValid(const TaxNumber& kind, const Variant& value) {
  try {
    const std::string typed = toText(value);
    // 1. The length is judged without surrounding blanks; from here on the text is used as
    //    typed.
    if (text::length(text::trim(typed)) != kind.length) return false;
    // 2. All characters equal: refused although the check digits would match.
    const std::string first = text::mid(typed, 1, 1);
    const std::size_t count = text::length(typed);
    bool differs = false;
    for (std::size_t i = 2; i <= count && !differs; ++i) differs = text::mid(typed, i, 1) != first;
    if (!differs) return false;
    // 3.-5. The two check digits over the base, and over the base with the first one.
    std::string digits = text::mid(typed, 1, kind.base);
    const int d1 = checkDigit(digits, kind.maxWeight);
    digits += static_cast<char>('0' + d1);
    const int d2 = checkDigit(digits, kind.maxWeight);
    // 6. Compared with the last two characters.
    const std::string expected{static_cast<char>('0' + d1), static_cast<char>('0' + d2)};
    return text::mid(typed, count - 1, 2) == expected;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool gValida_CPF(const Variant& text) {
  return isValid(kCPF, text);
}

bool gValida_CNPJ(const Variant& text) {
  return isValid(kCNPJ, text);
}

}  // namespace nfpa
