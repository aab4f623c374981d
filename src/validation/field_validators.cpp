#include "validation/field_validators.h"

#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "db/cleaned.h"
#include "db/literals.h"
#include "db/trap.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "validation/values.h"

namespace nfpa {

namespace {

// What tells the three validators apart in a failure report.
struct Validator {
  std::string_view routine;
  std::string_view failureText;
};

constexpr Validator kInteiro{
    "gConsiste_Inteiro",
    "Acesso a consistência de campo inteiro não disponível. Favor tentar mais tarde. "};
constexpr Validator kNumero{
    "gConsiste_Numero",
    "Acesso a consistência de campo numérico não disponível. Favor tentar mais tarde. "};
constexpr Validator kString{
    "gConsiste_String",
    "Acesso a consistência de campos alfanuméricos disponível. Favor tentar mais tarde. "};

}  // namespace

std::string FieldName::text() const {
  if (variant_) return toText(*variant_);
  if (row_ < 0) return std::string(label_);
  return toText(lineLabel(label_, row_)).append(tail_);
}

namespace {

// The field as the rules see it. `step` is the number of the rule being applied: the rules
// are numbered as in their lists below, and a trapped error reports the last one reached.
struct Field {
  FieldName label;
  Variant& value;
  Variant& msg;
  int step = 0;

  std::string name() const { return label.text(); }

  bool refuse(std::string message) {
    msg = Variant(std::move(message));
    return false;
  }
};

// Nothing typed: null, empty or the empty text.
bool isBlank(const Variant& v) {
  return v.isNull() || v.isEmpty() || (v.isText() && v.str().empty());
}

// A limit is given unless it is null or the empty text.
bool isGiven(const Variant& limit) {
  return !isBlank(limit);
}

// A value or a limit as the number it is compared as: through the number normaliser, then
// converted under the locale (a text that is still not a number is a type mismatch).
double asNumber(const Variant& v) {
  if (v.isNumber()) return toNumber(v);  // the normaliser gives a number back as it is
  return toNumber(gAjusta_Decimal(v));
}

// The validators' own trap detail, shown to user 1 only (inside a catch block).
std::string trapDetail(const Validator& validator, int step) {
  std::string detail = " - MORCCA.";
  detail += validator.routine;
  detail += " (";
  detail += currentErrorDescription();
  detail += " : ";
  detail += std::to_string(currentErrorNumber());
  detail += ")  ";
  detail += " No Nº ";
  detail += std::to_string(step);
  return detail;
}

// Runs a validator: the common first steps, then its own rules (bool(Field&)), all under its
// trap. An unexpected error sets the message to the failure text, appends the detail for
// user 1, and answers false; nothing is logged.
template <class Rules>
bool validate(const Validator& validator, FieldName label, Variant& value, const Variant& user,
              Variant& msg, const Variant& required, Rules&& rules) {
  Field field{label, value, msg};
  try {
    field.step = 1;  // cleaned in place: the caller goes on with the filtered value
    if (!isBlank(value)) {
      filterInPlace(value);
      keepCleaned(value);
    }
    field.step = 2;
    if (textEq(required, "N") && isBlank(value)) return true;
    field.step = 3;
    if (isBlank(value)) return field.refuse("Preencha " + field.name());
    return rules(field);
  } catch (...) {
    std::string text(validator.failureText);
    if (isUserOne(user)) text += trapDetail(validator, field.step);
    msg = Variant(std::move(text));
    return false;
  }
}

enum class Decimals { Refused, Accepted };

// Rules 4 to 9 of the whole-number and number validators; a number skips rule 5.
bool numberRules(Field& f, Decimals decimals, const Variant& minimum, const Variant& maximum) {
  f.step = 4;
  std::string converted;
  const std::string_view typed = f.value.isText() ? std::string_view(f.value.str())
                                                  : std::string_view(converted = toText(f.value));
  if (typed.find('.') != std::string_view::npos)
    return f.refuse("O campo " + f.name() +
                    " não permite a digitação de números com uso de separador de milhar(.)");
  f.step = 5;
  if (decimals == Decimals::Refused && typed.find(',') != std::string_view::npos)
    return f.refuse("O campo " + f.name() +
                    " não permite a digitação de números com casas decimais(,)");
  f.step = 6;
  // Numeric by the locale's rules: optional blanks, optional sign, digits with at most one
  // decimal separator of the locale, optional exponent, optional blanks (text.h).
  // A text is read once, here: it holds no point (rule 4), nor a comma where the locale's
  // separator is the point (not numeric then), so the number normaliser would give it back as
  // it stands, and its number is the one read now.
  std::optional<double> number;
  if (f.value.isText())
    number = text::parseLocaleNumber(f.value.str());
  else if (isNumeric(f.value))
    number = asNumber(f.value);
  if (!number) return f.refuse("Preencha " + f.name() + " com valor numérico");
  auto value = [&] { return *number; };
  f.step = 7;
  if (isGiven(minimum) && value() < asNumber(minimum))
    return f.refuse(f.name() + " deve ser igual ou maior que " + toText(minimum));
  f.step = 8;
  if (!isGiven(maximum)) return true;
  f.step = 9;
  if (value() <= asNumber(maximum)) return true;
  return f.refuse(f.name() + " deve ser igual ou menor que " + toText(maximum));
}

// The leading numeric value of a limit's text. A whole number (the limits of the matrices'
// columns) is its own, without writing it out and reading it back.
double leadingValue(const Variant& limit) {
  if (limit.type() == VarType::Int16 || limit.type() == VarType::Int32) return toNumber(limit);
  if (limit.type() == VarType::Double) {
    const double d = limit.dbl();
    if (d == std::trunc(d) && std::fabs(d) < 1e15) return d;
  }
  return text::leadingNumber(toText(limit)).value;
}

// Rule 4 of the text validator: the leading numeric value of the maximum length (null taken
// as no limit), counted in characters.
bool textRules(Field& f, const Variant& maxLength) {
  f.step = 4;
  const double most = isBlank(maxLength) ? 0 : leadingValue(maxLength);
  std::string converted;
  const std::string_view typed = f.value.isText() ? std::string_view(f.value.str())
                                                  : std::string_view(converted = toText(f.value));
  if (most > 0 && static_cast<double>(text::length(typed)) > most)
    return f.refuse("Preencha " + f.name() + " com, no máximo, " +
                    text::formatNumber(most, text::decimalSeparator()) + " caracteres.");
  f.step = 5;
  return true;
}

}  // namespace

bool gConsiste_Inteiro(FieldName label, Variant& value, const Variant& minimum,
                       const Variant& maximum, const Variant& user, Variant& msg,
                       const Variant& required) {
  return validate(kInteiro, label, value, user, msg, required,
                  [&](Field& f) { return numberRules(f, Decimals::Refused, minimum, maximum); });
}

bool gConsiste_Numero(FieldName label, Variant& value, const Variant& minimum,
                      const Variant& maximum, const Variant& user, Variant& msg,
                      const Variant& required) {
  return validate(kNumero, label, value, user, msg, required,
                  [&](Field& f) { return numberRules(f, Decimals::Accepted, minimum, maximum); });
}

bool gConsiste_String(FieldName label, Variant& value, const Variant& maxLength,
                      const Variant& user, Variant& msg, const Variant& required) {
  return validate(kString, label, value, user, msg, required,
                  [&](Field& f) { return textRules(f, maxLength); });
}

}  // namespace nfpa
