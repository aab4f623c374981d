/*
 * Sends one matrix element to the field validator its layout column names, turning the layout's
 * optional limits into the validators' form; the vehicle-row check applies this to three required
 * columns in turn.
 */
#include "validation/matrix_fields.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "validation/field_validators.h"

namespace nfpa {

namespace {

// A limit as the validators take it: the number, or the empty text for none.
Variant limit(const std::optional<double>& value) {
  // An absent limit becomes the empty text, which the validators treat as no limit.
  return value ? Variant(*value) : Variant("");
}

}  // namespace

bool checkField(const matrix::Layout& layout, std::int32_t column, SafeArray& m, std::int32_t row,
                const Variant& required, const Variant& user, Variant& msg) {
  const matrix::Limits& limits = layout.columns[column].limits;
  const FieldName label(layout.columns[column].label, row, layout.labelTail);
  // A reference into the matrix, so the validator's cleaning lands in the caller's array.
  Variant& value = m(column, row);
  switch (limits.validator) {
    case matrix::Limits::kText:
      return gConsiste_String(label, value, limit(limits.maximum), user, msg, required);
    case matrix::Limits::kWhole:
      return gConsiste_Inteiro(label, value, limit(limits.minimum), limit(limits.maximum), user,
                               msg, required);
    case matrix::Limits::kNumber:
      return gConsiste_Numero(label, value, limit(limits.minimum), limit(limits.maximum), user, msg,
                              required);
    case matrix::Limits::kUnchecked:
      break;
  }
  // An unchecked column, or any validator value the switch does not list, reaches this throw; the
  // validators' traps do not cover it, so it leaves checkField as an exception.
  throw std::logic_error("no field validator for column " + std::to_string(column) + " of the " +
                         std::string(layout.name));
}

bool checkVehicleRow(SafeArray& vehicles, std::int32_t row, const Variant& user, Variant& msg) {
  using namespace matrix::vehicle;
  const Variant required("S");
  for (std::int32_t column : {kMark, kCounterMark, kChassis})
    if (!checkField(matrix::kVehicleLayout, column, vehicles, row, required, user, msg))
      return false;
  return true;
}

}  // namespace nfpa
