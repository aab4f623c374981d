// The field validators: each checks one input field before anything is sent to the database.
//
// Every validator first cleans the field in place (the character filter of db/literals.h), so
// that the caller goes on with the cleaned value; then it decides whether the field is
// acceptable and, on rejection, writes a short message naming the field (by its label) into
// `msg`. The message is written only on rejection or error. Required flag: "N" makes an empty
// field acceptable, any other value makes it mandatory.
//
// Unexpected errors (a minimum that is not a number, for example) are trapped by each
// validator itself: the message becomes its failure text, with the error's detail appended
// for user 1 only; nothing is logged and the answer is false.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/variant.h"

namespace nfpa {

// The name of a field as a message shows it: a label, or the label of a matrix column followed
// by the row's line number (index + 1) and a tail ("Marca - Linha2", "Nota Fiscal - Linha 3 ").
// The text is built only when a message needs it: most fields pass, and a declaration has many.
class FieldName {
 public:
  FieldName(const Variant& label) : variant_(&label) {}  // NOLINT(google-explicit-constructor)
  FieldName(std::string_view label) : label_(label) {}   // NOLINT(google-explicit-constructor)
  FieldName(const char* label) : label_(label) {}        // NOLINT(google-explicit-constructor)
  FieldName(std::string_view label, std::int32_t row, std::string_view tail)
      : label_(label), tail_(tail), row_(row) {}

  std::string text() const;

 private:
  const Variant* variant_ = nullptr;
  std::string_view label_;
  std::string_view tail_;
  std::int32_t row_ = -1;  // none
};

// A whole number, without thousands separator or decimals, between `minimum` and `maximum`
// (compared as numbers; an empty text or null means no limit).
[[nodiscard]] bool gConsiste_Inteiro(FieldName label, Variant& value, const Variant& minimum,
                                     const Variant& maximum, const Variant& user, Variant& msg,
                                     const Variant& required);

// A number, which may carry the locale's decimal comma, between `minimum` and `maximum`.
[[nodiscard]] bool gConsiste_Numero(FieldName label, Variant& value, const Variant& minimum,
                                    const Variant& maximum, const Variant& user, Variant& msg,
                                    const Variant& required);

// A text of at most `maxLength` characters (its leading numeric value; 0, empty or not a
// number means no limit).
[[nodiscard]] bool gConsiste_String(FieldName label, Variant& value, const Variant& maxLength,
                                    const Variant& user, Variant& msg, const Variant& required);

}  // namespace nfpa
