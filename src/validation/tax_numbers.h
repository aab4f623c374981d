// Brazilian tax numbers of a shipper or recipient: the CPF of a natural person (11 digits) and
// the CNPJ of a legal person (14 digits), each ending in two modulus-11 check digits.
//
// Both take the number as the user typed it and answer true only when it is well formed and
// both check digits match. Formatting characters are not removed (a formatted number is
// refused), and a number whose digits are all equal is refused although its check digits
// would match. Any error answers false; nothing is written or logged.
#pragma once

#include "platform/variant.h"

namespace nfpa {

[[nodiscard]] bool gValida_CPF(const Variant& text);
[[nodiscard]] bool gValida_CNPJ(const Variant& text);

}  // namespace nfpa
