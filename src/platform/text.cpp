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

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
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
  out.reserve(s.size() + 2);
  out += '\'';
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

std::string toUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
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

std::optional<double> parseLocaleNumber(std::string_view s) {
  const char sep = decimalSeparator();
  std::string_view t = trim(s);
  std::string canonical;  // rewritten with "." for strtod, which reads the "C" form
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) canonical += t[i++];
  bool digits = false, separator = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      canonical += c;
    } else if (c == sep && !separator) {
      separator = true;
      canonical += '.';
    } else {
      break;
    }
  }
  if (!digits) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    canonical += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) canonical += t[i++];
    bool exponent_digits = false;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      exponent_digits = true;
      canonical += t[i++];
    }
    if (!exponent_digits) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  double value = 0;
  auto [ptr, ec] = std::from_chars(canonical.data() + (canonical[0] == '+' ? 1 : 0),
                                   canonical.data() + canonical.size(), value);
  if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

LeadingNumber leadingNumber(std::string_view s, Exponent exponent) {
  std::string_view t = trimLeft(s);
  std::size_t i = 0;
  std::string canonical;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    if (t[i] == '-') canonical += '-';
    ++i;
  }
  // Where the first significant digit stands, so that a number beyond the range of a double
  // can be told too large from too small: significant digits before the point, or zeros after
  // the point before the first significant digit.
  bool digits = false, point = false, significant = false;
  long long wholeDigits = 0, fractionZeros = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      canonical += c;
      if (c != '0') significant = true;
      if (!point && significant) ++wholeDigits;
      if (point && !significant) ++fractionZeros;
    } else if (c == '.' && !point) {
      point = true;
      canonical += c;
    } else {
      break;
    }
  }
  LeadingNumber out;
  if (!digits) return out;
  if (canonical.back() == '.') canonical.pop_back();
  if (canonical == "-" || canonical.empty()) return out;
  long long power = 0;  // the exponent, held back from overflowing: only its sign matters then
  if (exponent == Exponent::Read && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    bool negative = false;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) negative = t[j++] == '-';
    const std::size_t from = j;
    for (; j < t.size() && t[j] >= '0' && t[j] <= '9'; ++j)
      if (power < 1'000'000'000) power = power * 10 + (t[j] - '0');
    if (j > from) {  // "1e" or "1e+" stops before the e
      canonical += negative ? "e-" : "e";
      canonical += t.substr(from, j - from);
      if (negative) power = -power;
      i = j;
    } else {
      power = 0;
    }
  }
  auto [ptr, ec] =
      std::from_chars(canonical.data(), canonical.data() + canonical.size(), out.value);
  if (ec == std::errc::result_out_of_range) {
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
