#include "db/literals.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "drivers/procedure_call.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace nfpa {

namespace {

// A double as a command carries it: 15 significant digits, as the run time writes numbers.
// The few doubles next to the largest one round up past it in that form, which no reader
// takes for a number; those are written with as many digits as they need instead.
std::string doubleLiteral(double d) {
  std::string s = text::formatNumber(d, '.');
  if (!text::leadingNumber(s, text::Exponent::Read).overflow) return s;
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, end);
}

// The number a value carries into a command, written with a point, or nothing when its
// leading numeric value is 0. A text must be a complete number to be written as it stands;
// an exponent is part of the number, since the component writes large and small numbers with
// one ("1E+15", "5E-05") and the field validators accept them.
//
// Most numbers reach a command as the text a caller typed: that text is then written where it
// stands, without a copy (`text` views the value, which outlives the literal).
struct NumberLiteral {
  bool null = false;
  VarType source = VarType::Empty;
  double value = 0;           // the number
  std::string_view borrowed;  // the value's own text
  std::string owned;          // or one written for it

  std::string_view text() const { return owned.empty() ? borrowed : owned; }
  void appendTo(std::string& out) const { out += null ? kSqlNull : text(); }

  // The value a reader of the command takes from the literal: what the call parser reads
  // (drivers::numericLiteralValue), worked out without reading the text where that is plain.
  void readInto(CallValues& values) const {
    if (null) {
      values.push_back(Variant::null());
    } else if (source == VarType::Int16 || source == VarType::Int32) {
      values.emplace_back(static_cast<std::int32_t>(value));  // written as the whole number
    } else if (!owned.empty()) {
      values.push_back(drivers::numericLiteralValue(owned));
    } else {
      // The caller's text as it stands, of which `value` is the leading number: whole numbers
      // in the range of Int32 written without point or exponent are read as Int32.
      const bool whole = std::none_of(borrowed.begin(), borrowed.end(),
                                      [](char c) { return c == '.' || c == 'e' || c == 'E'; });
      if (whole && value >= INT32_MIN && value <= INT32_MAX)
        values.emplace_back(static_cast<std::int32_t>(value));
      else
        values.emplace_back(value);
    }
  }
};

NumberLiteral numberLiteral(const Variant& value) {
  NumberLiteral literal;
  literal.source = value.type();
  // Nothing at all, the commonest argument of a filter, is null without a number to read.
  if (value.isEmpty() || (value.isText() && value.str().empty())) {
    literal.null = true;
    return literal;
  }
  switch (value.type()) {
    case VarType::Null:
      throwInvalidUseOfNull();
    case VarType::Int16:
    case VarType::Int32: {
      // A whole number is written as its digits, as formatNumber writes it, without the detour
      // through a double and the check for overflow no Int32 can meet.
      const std::int32_t n = value.type() == VarType::Int16 ? value.int16() : value.int32();
      literal.value = n;
      literal.null = n == 0;
      if (literal.null) return literal;
      char digits[12];
      literal.owned.assign(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
      return literal;
    }
    case VarType::Double: {
      const double d = toNumber(value);
      literal.value = d;
      literal.null = d == 0;
      if (literal.null) return literal;
      if (!std::isfinite(d)) throwOverflow();  // "inf" or "nan" is no number for a command
      literal.owned = doubleLiteral(d);
      return literal;
    }
    default:
      break;
  }
  std::string_view s;
  if (value.isText()) {
    s = value.str();
  } else {
    literal.owned = toText(value);
    s = literal.owned;
  }
  text::LeadingNumber n = text::leadingNumber(s, text::Exponent::Read);
  if (n.overflow) throwOverflow();  // as the run time's reading of it would
  literal.null = n.value == 0;
  literal.value = n.value;
  if (literal.null) return literal;
  if (!n.complete) {
    std::string shown = text::mid(s, 1, 40);
    throw Error(errc::kTypeMismatch, "Tipos incompatíveis: valor não numérico em comando (" +
                                         gFiltra_Caracteres(Variant(shown)) + ")");
  }
  if (literal.owned.empty())
    literal.borrowed = s;  // as it stands: blanks around a number do not change a command's meaning
  return literal;
}

bool isFiltered(char c) {
  switch (c) {
    case '\'':
    case '<':
    case '>':
    case '(':
    case ')':
    case ';':
    case '%':
    case '&':
    case '+':
    case '"':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string gSQL_Numero(const Variant& value) {
  std::string out;
  appendNumberLiteral(out, value);
  return out;
}

void appendNumberLiteral(std::string& out, const Variant& value, CallValues* read) {
  const NumberLiteral literal = numberLiteral(value);
  literal.appendTo(out);
  if (read) literal.readInto(*read);
}

std::string gSQL_Texto(const Variant& value) {
  std::string out;
  appendTextLiteral(out, value);
  return out;
}

void appendTextLiteral(std::string& out, const Variant& value, CallValues* read) {
  std::string converted;
  const bool null = value.isNull() || value.isEmpty() ||
                    (value.isText() ? value.str().empty() : (converted = toText(value)).empty());
  if (null) {
    out += kSqlNull;
    if (read) read->push_back(Variant::null());
    return;
  }
  if (value.isText()) {
    text::appendQuoted(out, value.str());
    if (read) read->push_back(value);
  } else {
    text::appendQuoted(out, converted);
    if (read) read->emplace_back(std::move(converted));
  }
}

bool gVirgula_Para_Ponto(const Variant& text, Variant& result) {
  std::string s = toText(text.isEmpty() ? Variant(std::string()) : text);
  for (char& c : s)
    if (c == ',') c = '.';
  result = Variant(std::move(s));
  return true;
}

Variant gAjusta_Decimal(const Variant& value) {
  try {
    const char local = text::decimalSeparator();
    const char foreign = local == '.' ? ',' : '.';
    if (value.isNull() || value.isEmpty()) return Variant(std::int16_t{0});
    if (value.isText() && value.str().empty()) return Variant(std::int16_t{0});
    // A number's text is written with the locale's separator (or none): nothing to replace.
    if (value.isNumber()) return value;
    std::string converted;
    const std::string& s = value.isText() ? value.str() : (converted = toText(value));
    std::size_t p = s.find(foreign);
    if (p == std::string::npos) return value;
    if (s.find(foreign, p + 1) != std::string::npos) return value;
    std::string adjusted = s;
    adjusted[p] = local;
    return Variant(std::move(adjusted));
  } catch (...) {
    return Variant(std::int16_t{0});
  }
}

Variant gNulo_Para_Vazio(const Variant& value) {
  if (value.isNull()) return Variant(std::string());
  return value;
}

void filterInPlace(Variant& value) {
  if (value.isText()) {
    const std::string& s = value.str();
    if (std::none_of(s.begin(), s.end(), isFiltered) && (s.empty() || !text::trim(s).empty()))
      return;  // the filter would give the same text back
  }
  value = Variant(gFiltra_Caracteres(value));
}

std::string gFiltra_Caracteres(const Variant& text) {
  std::string s = toText(text);
  if (text::trim(s).empty()) return {};
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (!isFiltered(c)) out += c;  // all filtered characters are ASCII: bytes are safe here
  return out;
}

std::string gSQL_Comparacao(const Variant& value, std::string_view op) {
  if (const NumberLiteral n = numberLiteral(value); !n.null)
    return std::string(" ").append(op).append(" ").append(n.text());
  if (op == "<>") return " is not null";
  if (op == "=") return " is null";
  return " null";
}

}  // namespace nfpa
