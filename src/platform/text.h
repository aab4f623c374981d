// UTF-8 text helpers. Every length, position and cut counts characters, not bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nfpa::text {

// Number of characters. Invalid UTF-8 raises an Error (type mismatch): texts enter the
// component valid, so a broken one is a fault worth reporting, not a thing to guess about.
std::size_t length(std::string_view s);

// Characters from position `start` (1-based) on, at most `count` of them; empty when `start`
// lies past the end.
std::string mid(std::string_view s, std::size_t start, std::size_t count);

// Blanks (spaces only, as operators type them) removed at both ends / at one end.
std::string_view trim(std::string_view s);
std::string_view trimLeft(std::string_view s);
std::string_view trimRight(std::string_view s);

// Room for a working copy of a short text, such as a name or a number being read: on the stack
// up to 64 bytes, on the heap beyond, so that the common case allocates nothing.
class ScratchText {
 public:
  explicit ScratchText(std::size_t size) {
    if (size > sizeof small_) {
      large_.resize(size);
      data_ = large_.data();
    }
  }
  ScratchText(const ScratchText&) = delete;
  ScratchText& operator=(const ScratchText&) = delete;
  char* data() { return data_; }

 private:
  char small_[64];
  std::string large_;
  char* data_ = small_;
};

// Names compared without regard to case (procedures, columns, parameters, methods, keys of a
// connection string) are ASCII: only ASCII letters are folded, every other byte stands as it
// is, and no locale is consulted. Inline: the facade looks a column up by name for every value
// it reads.
constexpr char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
inline bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

// The items of a list separated by `separator`, blanks around each removed, empty items
// dropped: "a, b,,c" gives a, b, c.
std::vector<std::string_view> splitList(std::string_view list, char separator);

// A text between apostrophes, every apostrophe inside doubled: the SQL form of a text.
std::string quoted(std::string_view s);
void appendQuoted(std::string& out, std::string_view s);  // the same, added to `out`
std::string toUpper(std::string_view s);                  // ASCII letters only

// The decimal separator of the component's numeric conversions: the process's numeric locale
// (LC_NUMERIC), unless a host or a test has set one with setDecimalSeparator.
char decimalSeparator();
void setDecimalSeparator(std::optional<char> separator);  // nullopt: back to the locale
std::optional<char> decimalSeparatorOverride();           // the one set, if any

// Sets the decimal separator for the life of the scope, then puts back the one before (set or
// not): a host's call, a benchmark case, a test.
class DecimalSeparatorScope {
 public:
  explicit DecimalSeparatorScope(std::optional<char> separator)
      : previous_(decimalSeparatorOverride()) {
    setDecimalSeparator(separator);
  }
  ~DecimalSeparatorScope() { setDecimalSeparator(previous_); }
  DecimalSeparatorScope(const DecimalSeparatorScope&) = delete;
  DecimalSeparatorScope& operator=(const DecimalSeparatorScope&) = delete;

 private:
  std::optional<char> previous_;
};

// Reads a number "by the locale's rules": optional blanks, optional sign, digits with at most
// one decimal separator of the locale (at least one digit in all), optional exponent (e or E,
// optional sign, digits), optional blanks. Nothing else may follow. Thousands separators are
// not accepted. Returns nullopt when the text is not such a number.
std::optional<double> parseLocaleNumber(std::string_view s);

// The leading numeric value of a text: leading blanks are skipped, then an optional sign, then
// digits with at most one point "." as decimal separator and, with Exponent::Read, an exponent
// (e or E, optional sign, digits); reading stops at the first other character; no digits
// gives 0. The locale plays no part. `complete` tells whether the whole text (trailing blanks
// aside) was that number. A number too large for a double reads as 0 with `overflow` set; one
// too small for a double reads as 0.
//
// SQL literals read the exponent: numbers the component writes itself carry one ("1E+15",
// "5E-05"), and so may numbers that the field validators accept.
enum class Exponent { Stop, Read };
struct LeadingNumber {
  double value = 0;
  bool complete = false;
  bool overflow = false;
};
LeadingNumber leadingNumber(std::string_view s, Exponent exponent = Exponent::Stop);

// A double as text with the given decimal separator: up to 15 significant digits, no
// trailing zeros, an exponent with a capital E where one is needed, as the run time writes
// numbers.
std::string formatNumber(double value, char separator);

// A double in the pattern "#0.00": at least one integer digit, exactly two decimals. The value
// is first taken to 15 significant digits, the decimal number it stands for, and then rounded
// half away from zero, so 0.125 gives 0.13 and 2.675 gives 2.68 (whose double is a little
// below 2.675). No minus sign on a value that rounds to 0.00.
std::string formatHundredths(double value, char separator);

}  // namespace nfpa::text
