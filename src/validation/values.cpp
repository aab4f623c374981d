/*
 * Most of these tests trim through trimmed first, so a null stays null and blanks around the text
 * do not count; lengthOf is the exception and measures the text as it stands.
 */
#include "validation/values.h"

#include "db/literals.h"
#include "platform/text.h"

namespace nfpa {

Variant trimmed(const Variant& v) {
  if (v.isNull()) return v;
  return Variant(std::string(text::trim(toText(v))));
}

bool filledInRowTest(const Variant& v) {
  const Variant n = gAjusta_Decimal(trimmed(v));
  // A non-numeric text counts as filled here, before toNumber is reached; a value such as "x"
  // never has to become a number.
  if (n.isText() && !isNumeric(n)) return true;
  return toNumber(n) > 0;
}

bool positiveNumber(const Variant& v) {
  return numGt(gAjusta_Decimal(trimmed(v)), 0);
}

void removeBlanks(Variant& v) {
  if (v.isNull()) return;  // no registration at all (a natural person has none)
  std::string text = toText(v);
  std::erase(text, ' ');
  v = Variant(std::move(text));
}

bool blank(const Variant& v) {
  return v.isNull() || toText(trimmed(v)).empty();
}

std::optional<std::size_t> lengthOf(const Variant& v) {
  if (v.isNull()) return std::nullopt;
  return text::length(toText(v));
}

Variant lineLabel(std::string_view label, std::int32_t row) {
  return Variant(std::string(label) + std::to_string(std::int64_t{row} + 1));
}

}  // namespace nfpa
