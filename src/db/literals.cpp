#include "db/literals.h"

#include <charconv>
#include <cmath>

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

// The number a value carries into a command, written with a point, or nullopt when its
// leading numeric value is 0. A text must be a complete number to be written as it stands;
// an exponent is part of the number, since the component writes large and small numbers with
// one ("1E+15", "5E-05") and the field validators accept them.
std::optional<std::string> numberLiteral(const Variant& value) {
  switch (value.type()) {
    case VarType::Null:
      throwInvalidUseOfNull();
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Double: {
      const double d = toNumber(value);
      if (d == 0) return std::nullopt;
      if (!std::isfinite(d)) throwOverflow();  // "inf" or "nan" is no number for a command
      return doubleLiteral(d);
    }
    default:
      break;
  }
  std::string s = toText(value);
  text::LeadingNumber n = text::leadingNumber(s, text::Exponent::Read);
  if (n.overflow) throwOverflow();  // as the run time's reading of it would
  if (n.value == 0) return std::nullopt;
  if (!n.complete) {
    std::string shown = text::mid(s, 1, 40);
    throw Error(errc::kTypeMismatch, "Tipos incompatíveis: valor não numérico em comando (" +
                                         gFiltra_Caracteres(Variant(shown)) + ")");
  }
  return s;  // as it stands: blanks around a number do not change a command's meaning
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
  return numberLiteral(value).value_or(std::string(kSqlNull));
}

std::string gSQL_Texto(const Variant& value) {
  if (value.isNull() || value.isEmpty()) return std::string(kSqlNull);
  std::string s = toText(value);
  if (s.empty()) return std::string(kSqlNull);
  return text::quoted(s);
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
  if (auto n = numberLiteral(value)) return std::string(" ").append(op).append(" ").append(*n);
  if (op == "<>") return " is not null";
  if (op == "=") return " is null";
  return " null";
}

}  // namespace nfpa
