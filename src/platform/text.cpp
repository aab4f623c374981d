#include "platform/text.h"

#include <utf8.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/errors.h"

namespace nfpa::text {

namespace {

// 0 means "no override": read the locale.
std::atomic<char> g_separator_override{0};

template <class F>
auto checkedUtf8(F&& f) {
  try {
    return f();
  } catch (const utf8::exception&) {
    throw Error(errc::kTypeMismatch, "Texto com codificação UTF-8 inválida");
  }
}

}  // namespace

std::size_t length(std::string_view s) {
  // Plain ASCII is the common case: no decoding needed.
  bool ascii = true;
  for (unsigned char c : s) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return s.size();
  return checkedUtf8([&] { return static_cast<std::size_t>(utf8::distance(s.begin(), s.end())); });
}

std::string mid(std::string_view s, std::size_t start, std::size_t count) {
  if (start == 0) start = 1;
  return checkedUtf8([&] {
    auto it = s.begin();
    for (std::size_t i = 1; i < start; ++i) {
      if (it == s.end()) return std::string();
      utf8::next(it, s.end());
    }
    auto from = it;
    for (std::size_t i = 0; i < count && it != s.end(); ++i) utf8::next(it, s.end());
    return std::string(from, it);
  });
}

std::string_view trimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

std::string_view trimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

std::string_view trim(std::string_view s) {
  return trimRight(trimLeft(s));
}

std::vector<std::string_view> splitList(std::string_view list, char separator) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos <= list.size()) {
    std::size_t end = list.find(separator, pos);
    if (end == std::string_view::npos) end = list.size();
    std::string_view item = trim(list.substr(pos, end - pos));
    if (!item.empty()) out.push_back(item);
    pos = end + 1;
  }
  return out;
}

std::string quoted(std::string_view s) {
  std::string out;
  appendQuoted(out, s);
  return out;
}

void appendQuoted(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 2);
  out += '\'';
  // Up to each apostrophe in one piece, the apostrophe then written twice.
  for (std::size_t quote; (quote = s.find('\'')) != std::string_view::npos;) {
    out.append(s.substr(0, quote + 1));
    out += '\'';
    s.remove_prefix(quote + 1);
  }
  out.append(s);
  out += '\'';
}

std::string toUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upperAscii(c);
  return out;
}

char decimalSeparator() {
  if (char c = g_separator_override.load()) return c;
  const std::lconv* lc = std::localeconv();
  if (lc && lc->decimal_point && lc->decimal_point[0] == ',') return ',';
  return '.';
}

void setDecimalSeparator(std::optional<char> separator) {
  g_separator_override.store(separator.value_or('\0'));
}

std::optional<char> decimalSeparatorOverride() {
  if (char c = g_separator_override.load()) return c;
  return std::nullopt;
}

namespace {

// std::from_chars over a number already checked for its form: optional minus, digits with at
// most one point, optional exponent. It reads the "C" form, and every form the readers below
// accept is one of its forms, so the text is read where it stands: no copy, no allocation.
// `point`, when given, is the position of a comma that stands for the point; the number is then
// read from a copy with the point in its place (on the stack unless it is long).
std::errc readDouble(std::string_view number, double& value,
                     std::size_t point = std::string_view::npos) {
  if (point == std::string_view::npos) {
    // Whole numbers of up to 15 digits, most of what is typed, are exact as doubles: read
    // them as integers, which is several times cheaper and gives the same double.
    const bool minus = !number.empty() && number[0] == '-';
    const std::string_view digits = number.substr(minus ? 1 : 0);
    if (!digits.empty() && digits.size() <= 15) {
      std::int64_t whole = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
      if (ec == std::errc() && end == digits.data() + digits.size()) {
        value = minus ? -static_cast<double>(whole) : static_cast<double>(whole);  // -0 too
        return ec;
      }
    }
    return std::from_chars(number.data(), number.data() + number.size(), value).ec;
  }
  ScratchText scratch(number.size());
  char* copy = scratch.data();
  std::memcpy(copy, number.data(), number.size());
  copy[point] = '.';
  return std::from_chars(copy, copy + number.size(), value).ec;
}

}  // namespace

std::optional<double> parseLocaleNumber(std::string_view s) {
  const char sep = decimalSeparator();
  std::string_view t = trim(s);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  bool digits = false;
  std::size_t separator = std::string_view::npos;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == sep && separator == std::string_view::npos) {
      separator = i;
    } else {
      break;
    }
  }
  if (!digits) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    bool exponent_digits = false;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      exponent_digits = true;
      ++i;
    }
    if (!exponent_digits) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  // from_chars takes no plus sign in front, and a point for the separator.
  const std::size_t plus = t[0] == '+' ? 1 : 0;
  if (sep == '.' || separator == std::string_view::npos)
    separator = std::string_view::npos;
  else
    separator -= plus;
  double value = 0;
  if (readDouble(t.substr(plus), value, separator) != std::errc() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

LeadingNumber leadingNumber(std::string_view s, Exponent exponent) {
  std::string_view t = trimLeft(s);
  std::size_t i = 0;
  const std::size_t from = i < t.size() && t[i] == '+' ? 1 : 0;  // a minus stays, a plus goes
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  // Where the first significant digit stands, so that a number beyond the range of a double
  // can be told too large from too small: significant digits before the point, or zeros after
  // the point before the first significant digit.
  bool digits = false, point = false, significant = false;
  long long wholeDigits = 0, fractionZeros = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      if (c != '0') significant = true;
      if (!point && significant) ++wholeDigits;
      if (point && !significant) ++fractionZeros;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  LeadingNumber out;
  if (!digits) return out;
  long long power = 0;  // the exponent, held back from overflowing: only its sign matters then
  if (exponent == Exponent::Read && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    bool negative = false;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) negative = t[j++] == '-';
    const std::size_t exponentFrom = j;
    for (; j < t.size() && t[j] >= '0' && t[j] <= '9'; ++j)
      if (power < 1'000'000'000) power = power * 10 + (t[j] - '0');
    if (j > exponentFrom) {  // "1e" or "1e+" stops before the e
      if (negative) power = -power;
      i = j;
    } else {
      power = 0;
    }
  }
  if (readDouble(t.substr(from, i - from), out.value) == std::errc::result_out_of_range) {
    out.value = 0;
    const long long magnitude = wholeDigits > 0 ? wholeDigits - 1 : -(fractionZeros + 1);
    out.overflow = significant && magnitude + power > 0;
  }
  out.complete = trimRight(t.substr(i)).empty();
  return out;
}

std::string formatNumber(double value, char separator) {
  if (value == 0) return "0";
  // Whole numbers of up to 15 digits, the ids that fill most commands, are written by "%.15g"
  // as their digits alone: write them so without the formatting machinery.
  if (value > -1e15 && value < 1e15 && value == std::trunc(value)) {
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value)).ptr;
    return std::string(digits, end);
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", value);
  std::string out(buf);
  // snprintf follows LC_NUMERIC; normalise whatever it used to the requested separator. The
  // run time writes the exponent with a capital E ("1E+15", "2,5E-07").
  for (char& c : out) {
    if (c == '.' || c == ',') {
      c = separator;
    } else if (c == 'e') {
      c = 'E';
    }
  }
  return out;
}

std::string formatHundredths(double value, char separator) {
  if (!std::isfinite(value)) return formatNumber(value, separator);
  // A whole number of hundredths (an amount typed with two decimals or fewer, most of them) is
  // its own form: the 15-digit decimal of such a double is those hundredths exactly, so they
  // are written as they are, without the digits of the general way below.
  if (std::fabs(value) < 1e13) {
    const double scaled = value * 100;
    const auto whole = static_cast<long long>(scaled);
    if (static_cast<double>(whole) == scaled) {
      // At least one integer digit and two decimals: "0" in front of fewer than three digits.
      char digits[24] = {'0', '0'};
      const unsigned long long magnitude =
          whole < 0 ? 0ULL - static_cast<unsigned long long>(whole) : whole;
      char* end = std::to_chars(digits + 2, digits + sizeof digits, magnitude).ptr;
      const char* first = end - (digits + 2) >= 3 ? digits + 2 : end - 3;
      const char* decimals = end - 2;
      std::string out;
      if (whole < 0) out += '-';
      out.append(first, decimals);
      out += separator;
      out.append(decimals, 2);
      return out;
    }
  }
  // "d.dddddddddddddde+XX": the 15 significant digits and the decimal exponent.
  char sci[32];
  const char* sciEnd =
      std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, 14).ptr;
  char digits[15];
  digits[0] = sci[0];
  std::memcpy(digits + 1, sci + 2, 14);
  const char* e = std::find(static_cast<const char*>(sci), sciEnd, 'e') + 1;
  int exponent = 0;
  std::from_chars(*e == '+' ? e + 1 : e, sciEnd, exponent);
  // Hundredths: the digits down to the second decimal, that is exponent + 3 of them (at most
  // 311 for the largest double), and one more when rounding carries past the first.
  const int kept = exponent + 3;
  char hundredths[320];  // the value in hundredths, as decimal digits
  int n = 0;
  bool roundUp = false;
  if (kept <= 0) {
    roundUp = kept == 0 && digits[0] >= '5';
  } else if (kept >= 15) {
    std::memcpy(hundredths, digits, 15);
    std::memset(hundredths + 15, '0', kept - 15);
    n = kept;
  } else {
    std::memcpy(hundredths, digits, kept);
    n = kept;
    roundUp = digits[kept] >= '5';
  }
  if (roundUp) {
    int i = n - 1;
    for (; i >= 0 && hundredths[i] == '9'; --i) hundredths[i] = '0';
    if (i >= 0) {
      ++hundredths[i];
    } else {
      std::memmove(hundredths + 1, hundredths, n++);
      hundredths[0] = '1';
    }
  }
  if (n < 3) {
    std::memmove(hundredths + 3 - n, hundredths, n);
    std::memset(hundredths, '0', 3 - n);
    n = 3;
  }
  const bool zero = std::all_of(hundredths, hundredths + n, [](char c) { return c == '0'; });
  std::string out;
  out.reserve(n + 2);
  if (value < 0 && !zero) out += '-';
  out.append(hundredths, n - 2);
  out += separator;
  out.append(hundredths + n - 2, 2);
  return out;
}

}  // namespace nfpa::text
